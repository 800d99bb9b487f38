// The EC of the machine the program runs on, through the kernel's ec_sys module: its debugfs
// file kernel/debug/ec/ec0/io holds EC RAM bytes 0x00 to 0xFF. Reading needs root; writing also
// needs the module loaded with write_support=1. Every failure comes back as one line that says
// what to do. The product and EC revision come from DMI.
#pragma once

#include "os/named_object.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace host {

inline constexpr std::uint32_t kHostEcBytes = 0x100;
inline constexpr const char* kLoadEcSysCommand = "sudo modprobe ec_sys write_support=1";

struct EcAccess {
  bool ok = false;
  std::uint8_t value = 0;  // the byte read, or the byte written
  std::string error;       // one line when !ok
};

// The machine-wide lock file of the host's EC: /run/lock when we may write there, else a lock
// file of our own user.
std::string HostEcLockPath();

class HostEc {
 public:
  // `sysfsRoot` stands in for /sys.
  explicit HostEc(const std::string& sysfsRoot);
  HostEc(const HostEc&) = delete;
  HostEc& operator=(const HostEc&) = delete;

  // Each access opens the file afresh (the module may be loaded or unloaded meanwhile) and
  // holds the machine's EC lock for its own duration.
  EcAccess Read(std::uint32_t address);
  EcAccess Write(std::uint32_t address, std::uint8_t value);

  const std::string& path() const { return path_; }

 private:
  std::string Explain(int error, bool writing) const;

  std::string path_;
  std::mutex mutex_;
  os::NamedMutex lock_;  // used only while mutex_ is held
};

// The file ec_sys makes exists (whether or not we may open it).
bool EcInterfaceExists(const std::string& sysfsRoot);

struct HostIdentity {
  std::string ecRevision;  // ec_firmware_release, else bios_version; empty when neither
  std::string product;     // sys_vendor and product_name; empty when neither
};
HostIdentity ReadHostIdentity(const std::string& sysfsRoot);

}  // namespace host
