/*
 * Reads and writes single EC RAM bytes through the ec_sys debugfs file. Each access is serialised
 * first by an in-process mutex and then by a machine-wide named lock. Every access checks the
 * address against kHostEcBytes, takes both locks, opens the file afresh and uses pread or pwrite
 * at the byte's offset, retrying on EINTR. Failures become one-line texts built by Explain. Writes
 * first check the file's owner-write bit. DMI attributes supply the product and EC revision.
 */
#include "host/host_ec.h"

#include "host/kernel_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace host {
namespace {

constexpr const char* kEcFile = "/kernel/debug/ec/ec0/io";
constexpr const char* kSharedLockFolder = "/run/lock";
// One access takes microseconds; only a process stopped inside one runs into this.
constexpr std::chrono::milliseconds kLockWait{5000};

// Formats as "0x" followed by upper-case digits padded to `digits`; for example, Hex(5, 2) gives
// "0x05" and Hex(0x1A, 2) gives "0x1A".
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// A writable lock folder gives a lock file shared with other processes; otherwise the named mutex
// below is used.
os::NamedMutex OpenLock() {
  if (access(kSharedLockFolder, W_OK) == 0) {
    return os::NamedMutex(os::NamedMutex::SharedFile{HostEcLockPath()});
  }
  return os::NamedMutex("PackwatchEcLock-host");
}

// Strips spaces and tabs at both ends; all-blank text gives an empty string.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string DmiText(const std::string& sysfsRoot, const char* name) {
  const FileText file = ReadAttribute(sysfsRoot + "/class/dmi/id/" + name);
  // A missing or unreadable attribute yields empty text, which ReadHostIdentity treats as absent.
  return file.ok ? Trimmed(file.text) : std::string();
}

}  // namespace

std::string HostEcLockPath() {
  // Returns empty when the folder is not writable, the same test OpenLock uses to choose its
  // fallback.
  if (access(kSharedLockFolder, W_OK) == 0) {
    return std::string(kSharedLockFolder) + "/packwatch-host-ec.lock";
  }
  return {};
}

HostEc::HostEc(const std::string& sysfsRoot) : path_(sysfsRoot + kEcFile), lock_(OpenLock()) {}

std::string HostEc::Explain(int error, bool writing) const {
  const char* verb = writing ? "writing" : "reading";
  switch (error) {
    // A missing path means the module is not loaded, so the text gives the command that loads it.
    case ENOENT:
    case ENOTDIR:
      return "the EC cannot be reached: " + path_ +
             " does not exist; load the ec_sys module with write support (" + kLoadEcSysCommand +
             ")";
    case EACCES:
    case EPERM:
      return std::string(verb) + " the EC is not permitted: " + path_ +
             " needs root (run as root or with sudo)";
    default:
      return std::string(verb) + " " + path_ +
             " failed: " + std::error_code(error, std::generic_category()).message();
  }
}

namespace {

// An address the kernel's file does not hold fails the access with one line.
bool OutOfRange(std::uint32_t address, EcAccess& result) {
  // Addresses 0 to 0xFF pass. For example, 0x100 fails here, before any lock is taken or file
  // opened.
  if (address < kHostEcBytes) return false;
  result.error =
      "address " + Hex(address, 2) + " is beyond the EC RAM the kernel gives (0x00 to 0xFF)";
  return true;
}

// The machine-wide EC lock for one access (only the in-process lock when its file is missing).
struct MachineLock {
  explicit MachineLock(os::NamedMutex& lock)
      : lock_(lock), held(!lock.IsOpen() || lock.LockFor(kLockWait)) {}
  ~MachineLock() {
    // IsLocked is checked so that a failed LockFor is not followed by an Unlock.
    if (lock_.IsLocked()) lock_.Unlock();
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  os::NamedMutex& lock_;
  const bool held;
};

}  // namespace

EcAccess HostEc::Read(std::uint32_t address) {
  EcAccess result;
  if (OutOfRange(address, result)) return result;
  // mutex_ is taken before the machine lock because lock_ is used only while mutex_ is held.
  std::lock_guard<std::mutex> guard(mutex_);
  const MachineLock machine(lock_);
  if (!machine.held) {
    result.error = "the EC is busy: another program kept its lock";
    return result;
  }
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = Explain(errno, false);
  } else {
    std::uint8_t byte = 0;
    ssize_t n = 0;
    // Retries interrupted reads. The address is the file offset, so address 0x42 reads the byte at
    // offset 66.
    do {
      n = pread(fd, &byte, 1, static_cast<off_t>(address));
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
      result.ok = true;
      result.value = byte;
    } else if (n == 0) {
      result.error = path_ + " ends before address " + Hex(address, 2);
    } else {
      result.error = Explain(errno, false);
    }
    close(fd);
  }
  return result;
}

EcAccess HostEc::Write(std::uint32_t address, std::uint8_t value) {
  EcAccess result;
  // The value is echoed back even when the write fails.
  result.value = value;
  if (OutOfRange(address, result)) return result;
  // ec_sys makes its file writable by its owner only when loaded with write support; root could
  // open it anyway, and the module would then refuse the write.
  struct stat status {};
  // The mode checks come before the locks, so a module loaded without write support fails without
  // waiting on either lock.
  if (stat(path_.c_str(), &status) != 0) {
    result.error = Explain(errno, true);
    return result;
  }
  // For example, mode 0400 fails here, while 0600 goes on to the write.
  if ((status.st_mode & S_IWUSR) == 0) {
    result.error = std::string(
                       "EC writes are disabled: ec_sys was loaded without write support; "
                       "reload it with sudo modprobe -r ec_sys && ") +
                   kLoadEcSysCommand;
    return result;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  const MachineLock machine(lock_);
  if (!machine.held) {
    result.error = "the EC is busy: another program kept its lock";
    return result;
  }
  const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = Explain(errno, true);
  } else {
    ssize_t n = 0;
    do {
      // Retries interrupted writes at the byte's offset.
      n = pwrite(fd, &value, 1, static_cast<off_t>(address));
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
      result.ok = true;
    } else {
      result.error =
          n == 0 ? path_ + " took nothing at address " + Hex(address, 2) : Explain(errno, true);
    }
    close(fd);
  }
  return result;
}

bool EcInterfaceExists(const std::string& sysfsRoot) {
  struct stat status {};
  // Only existence is tested, so a file the caller may not open still counts.
  return stat((sysfsRoot + kEcFile).c_str(), &status) == 0;
}

HostIdentity ReadHostIdentity(const std::string& sysfsRoot) {
  HostIdentity identity;
  identity.ecRevision = DmiText(sysfsRoot, "ec_firmware_release");
  // Falls back to bios_version when ec_firmware_release is missing or blank.
  if (identity.ecRevision.empty()) identity.ecRevision = DmiText(sysfsRoot, "bios_version");
  const std::string vendor = DmiText(sysfsRoot, "sys_vendor");
  const std::string product = DmiText(sysfsRoot, "product_name");
  // Joins the two with a space only when both are present. For example, vendor V and product P
  // give "V P"; with P empty, the result is just "V".
  identity.product = vendor.empty() || product.empty() ? vendor + product : vendor + " " + product;
  return identity;
}

}  // namespace host
