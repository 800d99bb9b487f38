// The soak: the real program (its main window, panels, Power Wiz and monitor) on the offscreen
// platform against a private virtual notebook that lives a simulated day during the run. The
// monitor samples every 0.1 s with its log ticked, and a script pulls and inserts packs, toggles
// AC, breaks the I2C and SMBus paths and mends them, switches the two-battery view, saves
// reports, holds the machine's EC lock from another process for longer than the program waits
// for it, and ends a second copy of the program with SIGTERM while its "Get BatInfo From I2C
// Fail!" box is open (that copy runs on a machine of its own). Meanwhile a watcher thread keeps the
// machine's readings, checks the program's records against them, listens for the user-interface
// thread's heartbeat and samples resident memory. At the end it reads the log back, looks for
// library copies left behind, prints the figures and exits non-zero when a check failed.
//
//   packwatch_soak [--minutes M] [--profile NAME] [--action-seconds S] [--only ACTION] [--keep]
//   packwatch_soak --box-child   (the second copy: the program, reporting each box it opens)

// The virtual notebook's headers come before any Qt header: Qt defines "slots" as a keyword.
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/profiles.h"
#include "vnb/machine/segment.h"

#include "abi/named_lock_file.h"
#include "app/packwatch_app.h"
#include "app/packwatch_dlg.h"
#include "gui/prompts.h"
#include "hw/library_binding.h"
#include "interp/battery_record.h"
#include "monitor/monitor_window.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "session/machine.h"
#include "session/program_session.h"
#include "tests/soak/soak_checks.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Qt's "slots" keyword would hide the machine's battery slots below.
#undef slots

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSimulatedSeconds = 24.0 * 3600.0;
constexpr int kHeartbeatMs = 50;
constexpr double kHeartbeatLimit = 1.0;   // seconds the user-interface thread may be away
constexpr double kAgreementWindow = 1.0;  // one refresh: a 500 ms tick and the refresh in flight
constexpr int kWatchMs = 20;              // below the machine's 50 ms model step
// The two faults that come from outside the program: neither may block its user-interface
// thread for longer than this (a heartbeat period included).
constexpr double kOutsideFaultBlockLimit = 0.1;
// Longer than the program waits for the EC lock (5 s), so a refresh runs out and is skipped.
constexpr int kEcLockHoldMs = 6000;
// Generous bounds for the second copy of the program: to show its box, to end after SIGTERM.
constexpr int kBoxPatienceMs = 30000;
constexpr int kExitPatienceMs = 5000;

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Options {
  double minutes = 30.0;
  std::string profile = "alt-kl";
  double actionSeconds = 0.0;  // 0: every 3 s, or sooner in a short run (at least 40 actions)
  bool keep = false;
  std::string only;  // run only the script's actions whose name contains this
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--minutes" && hasValue) {
      options.minutes = std::atof(argv[++i]);
    } else if (arg == "--profile" && hasValue) {
      options.profile = argv[++i];
    } else if (arg == "--action-seconds" && hasValue) {
      options.actionSeconds = std::atof(argv[++i]);
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--only" && hasValue) {
      options.only = argv[++i];
    } else {
      return false;
    }
  }
  if (options.actionSeconds == 0.0) {
    options.actionSeconds = std::clamp(options.minutes * 60.0 / 40.0, 1.0, 3.0);
  }
  return options.minutes > 0.0 && options.actionSeconds > 0.0;
}

// Folders of this run only: current directory, temporary files, runtime names, home (the
// default save folder, where the monitor log goes) and the saved reports.
struct Folders {
  fs::path base;
  fs::path cwd, tmp, run, home, reports;

  Folders() {
    char pattern[] = "/tmp/packwatch-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    base = pattern;
    for (auto [path, name] : {std::pair{&cwd, "cwd"},
                              {&tmp, "tmp"},
                              {&run, "run"},
                              {&home, "home"},
                              {&reports, "reports"}}) {
      *path = base / name;
      fs::create_directories(*path);
    }
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    fs::current_path(cwd);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
  }
};

// Message boxes are counted by text and answered at once; save dialogs answer one path.
class SoakPrompts final : public gui::IPrompts {
 public:
  explicit SoakPrompts(QString reportPath) : reportPath_(std::move(reportPath)) {}

  void MessageBox(QWidget*, const QString& text, const QString&, gui::BoxIcon) override {
    if (onBox) onBox(text.toStdString());
    std::lock_guard<std::mutex> lock(mutex_);
    ++boxes_[text.toStdString()];
  }
  std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&,
                                      const QString&) override {
    return reportPath_;
  }
  void DismissAll() override {}

  std::map<std::string, int> boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

  std::function<void(const std::string&)> onBox;  // user-interface thread, before counting

 private:
  QString reportPath_;
  mutable std::mutex mutex_;
  std::map<std::string, int> boxes_;
};

// Seconds this thread has spent runnable but waiting for a processor.
double RunQueueSeconds() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  unsigned long long running = 0;
  unsigned long long waiting = 0;
  schedstat >> running >> waiting;
  return static_cast<double>(waiting) / 1e9;
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// The watcher thread: machine history, record agreement, heartbeat gaps, resident memory.
class Watcher {
 public:
  // `ecHeldUntilNs` (SteadyNs()): until when another process keeps, or has just kept, the EC
  // from the program; its records may rightly stand still until then.
  Watcher(vnb::Machine& machine, const session::ProgramSession& session, bool i2c,
          Clock::time_point start, const std::atomic<std::int64_t>& ecHeldUntilNs)
      : machine_(machine),
        session_(session),
        i2c_(i2c),
        start_(start),
        ecHeldUntilNs_(ecHeldUntilNs) {
    Beat();
    thread_ = std::thread([this] { Run(); });
  }
  ~Watcher() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // User-interface thread, on every heartbeat.
  void Beat() { lastBeatNs_ = NowNs(); }

  struct Figures {
    double longestGap = 0.0;  // seconds without a heartbeat
    long agreementChecks = 0;
    long skippedChecks = 0;
    long transientDisagreements = 0;   // checks that disagreed, set right within a refresh or not
    double longestDisagreement = 0.0;  // seconds a disagreement lasted
    long disagreements = 0;            // checks inside a disagreement older than one refresh
    double longestLag = 0.0;
    std::vector<std::string> firstDisagreements;
    std::vector<soak::Sample> memory;  // MiB over seconds
    long machineSamples = 0;
  };
  Figures figures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
  }

 private:
  std::int64_t NowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
  }

  void Run() {
    soak::MachineHistory history[2] = {soak::MachineHistory(3.0), soak::MachineHistory(3.0)};
    const std::uint32_t busFaults =
        vnb::FaultBit(vnb::Fault::kI2cFail) | vnb::FaultBit(vnb::Fault::kSmbusBusyStuck);
    long tick = 0;
    double nextMemory = 0.0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWatchMs));
      ++tick;
      const bool judge = tick % 10 == 0;
      // The records first, then the machine: whatever a record holds was read before this
      // reading, so it is in the history by now.
      interp::BatteryInfo record[2] = {interp::BatteryInfo(1), interp::BatteryInfo(2)};
      if (judge) {
        record[0] = session_.Snapshot(0);
        record[1] = session_.Snapshot(1);
      }
      const double now = static_cast<double>(NowNs()) / 1e9;
      soak::Reading machine[2];
      bool disturbed = false;
      {
        vnb::Session session(machine_, vnb::HostRequest::kObserve);
        const vnb::MachineState& s = session.state();
        disturbed = (s.config.faults & busFaults) != 0 || SteadyNs() < ecHeldUntilNs_.load();
        for (int i = 0; i < 2; ++i) {
          const vnb::BatterySlot& slot = s.slots[i];
          machine[i].present = slot.exists && slot.present;
          machine[i].voltage = slot.readings.voltage;
          machine[i].relativeStateOfCharge = slot.readings.relativeStateOfCharge;
          machine[i].remaining = slot.readings.remaining;
          machine[i].serial = slot.identity.serialNumber;
          machine[i].acPresent = s.config.acPlugged != 0;
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      ++figures_.machineSamples;
      for (int i = 0; i < 2; ++i) history[i].Add(now, machine[i], disturbed);
      figures_.longestGap =
          std::max(figures_.longestGap, static_cast<double>(NowNs() - lastBeatNs_.load()) / 1e9);
      if (judge) {
        for (int i = 0; i < 2; ++i) {
          // Over I2C only battery 1 is read, from the EC's block, without its identity.
          if (i2c_ && i == 1) continue;
          const soak::Reading shown{record[i].present,
                                    record[i].voltage,
                                    record[i].relativeStateOfCharge,
                                    record[i].remainingCapacity,
                                    record[i].serialNumber,
                                    record[i].acPresent,
                                    !record[i].identityUnavailable};
          // The model steps at most every 50 ms: readings further apart may miss a value.
          const auto agreement = history[i].Judge(now, shown, kAgreementWindow, 0.045);
          if (!agreement.judged) {
            ++figures_.skippedChecks;
            continue;
          }
          ++figures_.agreementChecks;
          figures_.longestLag =
              std::max(figures_.longestLag, agreement.agreed ? agreement.lag : 0.0);
          // A refresh may read what the EC showed between two of the watcher's readings (the
          // EC's own copy of a pack just inserted, say); the next refresh must set it right.
          // A disagreement that outlasts one refresh is a fault.
          if (agreement.agreed && agreement.lag <= kAgreementWindow) {
            streakStart_[i] = -1.0;
          } else {
            ++figures_.transientDisagreements;
            if (streakStart_[i] < 0.0) streakStart_[i] = now;
            const double streak = now - streakStart_[i];
            figures_.longestDisagreement = std::max(figures_.longestDisagreement, streak);
            if (streak <= kAgreementWindow) continue;
            ++figures_.disagreements;
            if (figures_.firstDisagreements.size() < 5) {
              char line[160];
              std::snprintf(line, sizeof line, "%.1f s: battery %d %s (lag %.0f ms)", now, i + 1,
                            agreement.agreed ? "stale" : agreement.disagreement.c_str(),
                            agreement.lag * 1000.0);
              figures_.firstDisagreements.push_back(line);
            }
          }
        }
      }
      if (now >= nextMemory) {
        figures_.memory.push_back({now, ResidentMiB()});
        nextMemory = now + 2.0;
      }
    }
  }

  vnb::Machine& machine_;
  const session::ProgramSession& session_;
  bool i2c_;
  Clock::time_point start_;
  const std::atomic<std::int64_t>& ecHeldUntilNs_;
  double streakStart_[2] = {-1.0, -1.0};  // watcher thread: when a disagreement began
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> lastBeatNs_{0};
  std::mutex mutex_;
  Figures figures_;
  std::thread thread_;
};

// Regular files under `folder`, recursively.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file(ignored)) files.push_back(it->path());
  }
  return files;
}

// ---- The EC lock held by another process ------------------------------------------------------

// A forked child that takes the machine's EC lock (the lock file every process of this machine
// locks around each EC call) and keeps it for kEcLockHoldMs, as a stopped command-line tool
// would. Started from the user-interface thread without waiting; a thread of its own waits for
// the child and marks when the program may read again.
class EcLockHolder {
 public:
  explicit EcLockHolder(std::atomic<std::int64_t>& heldUntilNs) : heldUntilNs_(heldUntilNs) {}
  ~EcLockHolder() { Stop(); }

  // False when a hold is still going on or the child could not be started.
  bool Start() {
    if (busy_.load()) return false;
    if (thread_.joinable()) thread_.join();
    // Opened before the fork, so the child only makes system calls; the parent's copy is closed
    // at once, leaving the child the only holder of this open file.
    const int fd = contract::OpenNamedLockFile(session::VirtualEcLockName());
    int ready[2];
    if (fd < 0 || pipe2(ready, O_CLOEXEC) != 0) {
      if (fd >= 0) close(fd);
      ++failures_;
      return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      if (flock(fd, LOCK_EX) != 0) _exit(1);
      const char held = 1;
      if (write(ready[1], &held, 1) != 1) _exit(1);
      const timespec hold{kEcLockHoldMs / 1000, (kEcLockHoldMs % 1000) * 1'000'000L};
      nanosleep(&hold, nullptr);
      _exit(0);
    }
    close(fd);
    close(ready[1]);
    if (pid < 0) {
      close(ready[0]);
      ++failures_;
      return false;
    }
    pid_ = pid;
    busy_ = true;
    thread_ = std::thread([this, readyFd = ready[0]] { Wait(readyFd); });
    return true;
  }

  // Ends a hold still going on (the run is over) and waits for the child.
  void Stop() {
    stopping_ = true;
    if (const pid_t pid = pid_.load(); pid > 0) kill(pid, SIGKILL);
    if (thread_.joinable()) thread_.join();
  }

  int holds() const { return holds_.load(); }
  int failures() const { return failures_.load(); }

 private:
  void Wait(int readyFd) {
    char held = 0;
    if (read(readyFd, &held, 1) == 1) {
      heldUntilNs_ = std::numeric_limits<std::int64_t>::max();
      ++holds_;
    }
    close(readyFd);
    int status = 0;
    waitpid(pid_.load(), &status, 0);
    pid_ = -1;
    if (stopping_.load()) {
      // Killed at the end of the run, holding or still waiting for the lock: not a failure.
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failures_;
    }
    // One refresh after the release may still show what was read before the hold.
    heldUntilNs_ = SteadyNs() + static_cast<std::int64_t>(kAgreementWindow * 1e9);
    busy_ = false;
  }

  std::atomic<std::int64_t>& heldUntilNs_;
  std::atomic<pid_t> pid_{-1};
  std::atomic<bool> busy_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> holds_{0};
  std::atomic<int> failures_{0};
  std::thread thread_;
};

// ---- SIGTERM while a box is open --------------------------------------------------------------

constexpr char kI2cFailText[] = "Get BatInfo From I2C Fail!";

// The second copy's prompts: the program's own boxes, each reported on standard output once it
// is up, so the soak knows when to send the signal.
class ReportingPrompts final : public gui::IPrompts {
 public:
  explicit ReportingPrompts(gui::IPrompts& real) : real_(real) {}

  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  gui::BoxIcon icon) override {
    // Reported from inside the box's own loop, that is once it is shown.
    QTimer::singleShot(0, [text] { Report(text); });
    real_.MessageBox(owner, text, caption, icon);
  }
  void OpenMessageBox(QWidget* owner, const QString& text, const QString& caption,
                      gui::BoxIcon icon, std::function<void()> dismissed) override {
    real_.OpenMessageBox(owner, text, caption, icon, std::move(dismissed));
    Report(text);
  }
  std::optional<QString> SaveFileName(QWidget* owner, const QString& proposedPath,
                                      const QString& filter,
                                      const QString& defaultExtension) override {
    return real_.SaveFileName(owner, proposedPath, filter, defaultExtension);
  }
  void DismissAll() override { real_.DismissAll(); }

 private:
  static void Report(const QString& text) {
    std::printf("box: %s\n", QString(text).replace('\n', ' ').toStdString().c_str());
    std::fflush(stdout);
  }
  gui::IPrompts& real_;
};

// The second copy: the program as its own entry starts it, on the machine PACKWATCH_VNB names.
int RunBoxChild(char** argv) {
  std::string error;
  const std::optional<session::Machine> machine = session::ChooseMachine(std::nullopt, &error);
  if (!machine) {
    std::fprintf(stderr, "soak box child: %s\n", error.c_str());
    return 2;
  }
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  ReportingPrompts prompts(gui::Prompts());
  gui::ScopedPrompts scopedPrompts(prompts);
  session::SessionOptions options;
  options.machine = *machine;
  // Said once the program's event loop runs, that is after its start-up.
  QTimer::singleShot(0, [] {
    std::printf("started\n");
    std::fflush(stdout);
  });
  return app::CPackwatchApp(options).InitInstance();
}

// Starts the second copy on the `i2c` profile, breaks I2C once it runs, waits for its I2C box,
// sends SIGTERM and judges the exit: an ordered end (status 0) within kExitPatienceMs and no
// library copy left in its temporary-files folder. Runs on a thread of its own; one run at a time.
class BoxTermination {
 public:
  explicit BoxTermination(fs::path base) : base_(std::move(base)) {}
  ~BoxTermination() { Stop(); }

  bool Start() {
    if (busy_.load()) return false;
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    thread_ = std::thread([this] { Run(++runs_); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool busy() const { return busy_.load(); }

  struct Figures {
    int runs = 0;
    int ended = 0;           // ended in order within the bound, nothing left behind
    double longestExit = 0;  // seconds from SIGTERM to the exit
    std::vector<std::string> faults;
  };
  Figures figures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Figures f = figures_;
    f.runs = runs_.load();
    return f;
  }

 private:
  void Fault(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (figures_.faults.size() < 5) figures_.faults.push_back(what);
  }

  void Run(int run) {
    const std::string machineName =
        "packwatch-soak-" + std::to_string(getpid()) + "-box-" + std::to_string(run);
    const fs::path folder = base_ / ("box-" + std::to_string(run));
    const fs::path cwd = folder / "cwd", tmp = folder / "tmp", runtime = folder / "run",
                   home = folder / "home";
    std::error_code ignored;
    for (const fs::path& p : {cwd, tmp, runtime, home}) fs::create_directories(p, ignored);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ignored);
    RunChild(run, machineName, cwd, tmp, runtime, home);
    vnb::Segment::Remove("/" + machineName);
    busy_ = false;
  }

  void RunChild(int run, const std::string& machineName, const fs::path& cwd, const fs::path& tmp,
                const fs::path& runtime, const fs::path& home) {
    const std::string prefix = "run " + std::to_string(run) + ": ";
    std::string error;
    std::unique_ptr<vnb::Machine> machine = vnb::Machine::Open("/" + machineName, &error);
    if (machine == nullptr || !machine->SelectProfile("i2c", &error)) {
      Fault(prefix + "machine: " + error);
      return;
    }
    // Its own machine, folders and runtime names: the copy inside the soak must not see it
    // (not its lock files, not its single-instance name).
    std::vector<std::string> variables;
    const std::map<std::string, std::string> replaced = {{"PACKWATCH_VNB", machineName},
                                                         {"TMPDIR", tmp.string()},
                                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                                         {"HOME", home.string()},
                                                         {"QT_QPA_PLATFORM", "offscreen"}};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!replaced.contains(entry.substr(0, entry.find('=')))) variables.push_back(entry);
    }
    for (const auto& [name, value] : replaced) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--box-child";
    char* argv[] = {self.data(), flag.data(), nullptr};

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      Fault(prefix + "no pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The bridge library writes a line per failed exchange: not wanted in the soak's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      Fault(prefix + "the program did not start");
      return;
    }

    // I2C breaks once the program runs (a start-up that finds no I2C takes another path);
    // then its boxes, until the I2C one is up. The bridge library's own lines come between.
    std::string said;
    bool broken = false;
    bool boxUp = false;
    const auto boxDeadline = Clock::now() + std::chrono::milliseconds(kBoxPatienceMs);
    while (!boxUp && !stop_ && Clock::now() < boxDeadline) {
      pollfd entry{out[0], POLLIN, 0};
      if (poll(&entry, 1, 100) != 1) continue;
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
      if (!broken && said.find("started\n") != std::string::npos) {
        broken = machine->SetFault("i2c-fail", true, &error);
        if (!broken) break;
      }
      boxUp = said.find(std::string("box: ") + kI2cFailText) != std::string::npos;
    }
    // Open until the end: the program may still write, and a closed pipe would kill it.
    struct ClosePipe {
      int fd;
      ~ClosePipe() { close(fd); }
    } closePipe{out[0]};
    if (!boxUp) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      if (!stop_) {
        std::string boxes;
        for (std::size_t at = said.find("box: "); at != std::string::npos;
             at = said.find("box: ", at + 1)) {
          boxes += " \"" + said.substr(at + 5, said.find('\n', at) - at - 5) + "\"";
        }
        Fault(prefix + "no I2C box within the bound (" +
              (broken ? "I2C broken" : "never started, " + error) + "; boxes:" + boxes + ")");
      }
      return;
    }

    const Clock::time_point signalled = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0 &&
           Clock::now() - signalled < std::chrono::milliseconds(kExitPatienceMs)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double exitSeconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    if (waited == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      Fault(prefix + "still running " + std::to_string(kExitPatienceMs) + " ms after SIGTERM");
      return;
    }
    bool ok = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ok = false;
      Fault(prefix + (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                          : "exit status " + std::to_string(WEXITSTATUS(status))));
    }
    const std::vector<fs::path> left = FilesUnder(tmp);
    if (!left.empty()) {
      ok = false;
      Fault(prefix + std::to_string(left.size()) + " library copies left, " + left[0].string());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.longestExit = std::max(figures_.longestExit, exitSeconds);
    if (ok) ++figures_.ended;
  }

  fs::path base_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0};
  mutable std::mutex mutex_;
  Figures figures_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--box-child") return RunBoxChild(argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: packwatch_soak [--minutes M] [--profile NAME] [--action-seconds S] "
                 "[--only ACTION] [--keep]\n");
    return 2;
  }
  const double runSeconds = options.minutes * 60.0;
  const double speed = kSimulatedSeconds / runSeconds;

  Folders folders;
  const std::string machineName = "packwatch-soak-" + std::to_string(getpid());
  setenv("PACKWATCH_VNB", machineName.c_str(), 1);
  // The machine's name goes with the run, however it ends.
  struct RemoveMachine {
    std::string name;
    ~RemoveMachine() { vnb::Segment::Remove("/" + name); }
  } removeMachine{machineName};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  hw::SetResourceFinder(resources::FindResource);
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());

  std::string error;
  std::unique_ptr<vnb::Machine> machine =
      vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error);
  if (machine == nullptr || !machine->SelectProfile(options.profile, &error) ||
      !machine->SetSpeed(speed, &error)) {
    std::fprintf(stderr, "soak: machine: %s\n", error.c_str());
    return 1;
  }
  const bool twoSlots = vnb::ProfileAt(*vnb::FindProfile(options.profile)).batterySlots > 1;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Packwatch"));
  const fs::path reportPath = folders.reports / "report.log";
  SoakPrompts prompts(QString::fromStdString(reportPath.string()));
  gui::ScopedPrompts scopedPrompts(prompts);

  auto window = std::make_unique<app::CPackwatchDlg>();
  if (!window->OnInitDialog()) {
    std::fprintf(stderr, "soak: the program did not start\n");
    return 1;
  }
  window->show();

  // The monitor: sampling every 0.1 s, the log ticked, started.
  monitor::CMonitor* monitor = window->monitorWindow();
  monitor->Edit(1080)->setText(QStringLiteral("1"));  // tenths of a second
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(monitor->Edit(1080), &focusOut);
  monitor->Check(1085)->setChecked(true);
  monitor->OnStartStop();
  const Clock::time_point samplingStart = Clock::now();
  if (monitor->state() != monitor::CMonitor::State::kRunning || !monitor->logOpen() ||
      monitor->timerInterval() != 100) {
    std::fprintf(stderr,
                 "soak: the monitor did not start logging every 0.1 s (state %d, log %d, %d ms)\n",
                 static_cast<int>(monitor->state()), monitor->logOpen(), monitor->timerInterval());
    return 1;
  }
  const fs::path logPath = monitor->logPath().toStdString();

  const Clock::time_point start = Clock::now();
  std::atomic<std::int64_t> ecHeldUntilNs{0};
  Watcher watcher(*machine, window->session(), window->session().i2cMode(), start, ecHeldUntilNs);
  EcLockHolder ecLockHolder(ecHeldUntilNs);
  BoxTermination boxTermination(folders.base);
  // "Get BatInfo From I2C Fail!" while the EC lock is held elsewhere and I2C is sound: the lock's
  // time-out taken for an I2C failure.
  int i2cBoxesWhileHeld = 0;
  prompts.onBox = [&](const std::string& text) {
    if (text != kI2cFailText || SteadyNs() >= ecHeldUntilNs.load()) return;
    vnb::Session session(*machine, vnb::HostRequest::kObserve);
    if ((session.state().config.faults & vnb::FaultBit(vnb::Fault::kI2cFail)) == 0)
      ++i2cBoxesWhileHeld;
  };

  // The longest gap between two beats, when it ended and the script's action before it. On a
  // shared machine a gap may be the thread waiting for a processor rather than the program
  // blocking it: the time the thread spent runnable but waiting in the run queue
  // (/proc/thread-self/schedstat) is taken off to see what the program itself blocked.
  std::string lastAction = "none";
  double longestBeatGap = 0.0;
  double longestBlocked = 0.0;
  double longestBlockedAt = 0.0;
  std::string longestBlockedAfter;
  double longestBlockedLockHeld = 0.0;  // while the EC lock is held elsewhere, and just after
  double longestBlockedBoxChild = 0.0;  // while the second copy starts, shows its box and ends
  Clock::time_point previousBeat = Clock::now();
  double previousQueued = RunQueueSeconds();
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    watcher.Beat();
    const Clock::time_point now = Clock::now();
    const double queued = RunQueueSeconds();
    const double gap = std::chrono::duration<double>(now - previousBeat).count();
    const double blocked = gap - (queued - previousQueued);
    previousBeat = now;
    previousQueued = queued;
    longestBeatGap = std::max(longestBeatGap, gap);
    if (SteadyNs() < ecHeldUntilNs.load())
      longestBlockedLockHeld = std::max(longestBlockedLockHeld, blocked);
    if (boxTermination.busy()) longestBlockedBoxChild = std::max(longestBlockedBoxChild, blocked);
    if (blocked > longestBlocked) {
      longestBlocked = blocked;
      longestBlockedAt = std::chrono::duration<double>(now - start).count();
      longestBlockedAfter = lastAction;
    }
  });
  heartbeat.start(kHeartbeatMs);

  // The fault script.
  std::map<std::string, int> actionCounts;
  int reportsSaved = 0;
  int reportsMissing = 0;
  auto fault = [&](const char* name, bool on) { machine->SetFault(name, on, &error); };
  auto pack = [&](std::size_t slot, bool present) {
    if (slot == 0 || twoSlots) machine->SetBattery(slot, present, &error);
  };
  auto saveReport = [&] {
    std::error_code ignored;
    fs::remove(reportPath, ignored);
    window->OnSaveReport();
    if (fs::file_size(reportPath, ignored) > 0)
      ++reportsSaved;
    else
      ++reportsMissing;
  };
  std::vector<std::pair<std::string, std::function<void()>>> script = {
      {"pull pack 2", [&] { pack(1, false); }},
      {"AC off", [&] { machine->SetAc(false); }},
      {"switch view", [&] { window->OnToggleBatteryCount(); }},
      {"i2c-fail on", [&] { fault("i2c-fail", true); }},
      {"save report", saveReport},
      {"i2c-fail off", [&] { fault("i2c-fail", false); }},
      // Held over the next five actions, none of which makes I2C fail (pulling pack 1 does).
      {"EC lock held", [&] { ecLockHolder.Start(); }},
      {"insert pack 2", [&] { pack(1, true); }},
      {"smbus-stuck on", [&] { fault("smbus-stuck", true); }},
      {"AC on", [&] { machine->SetAc(true); }},
      {"SIGTERM with a box open", [&] { boxTermination.Start(); }},
      {"smbus-stuck off", [&] { fault("smbus-stuck", false); }},
      {"pull pack 1", [&] { pack(0, false); }},
      {"switch view", [&] { window->OnToggleBatteryCount(); }},
      {"insert pack 1", [&] { pack(0, true); }},
      {"save report", saveReport},
  };
  if (!options.only.empty()) {
    std::erase_if(script, [&](const auto& action) {
      return action.first.find(options.only) == std::string::npos;
    });
  }
  std::size_t nextAction = 0;
  QTimer actions;
  QObject::connect(&actions, &QTimer::timeout, [&] {
    if (script.empty()) return;
    const auto& [name, act] = script[nextAction++ % script.size()];
    act();
    ++actionCounts[name];
    lastAction = name;
  });
  actions.start(static_cast<int>(options.actionSeconds * 1000.0));

  QTimer::singleShot(static_cast<int>(runSeconds * 1000.0), &application, &QApplication::quit);
  application.exec();

  // Stop: the monitor closes its log, then the program shuts down as on closing its window.
  actions.stop();
  heartbeat.stop();
  ecLockHolder.Stop();
  boxTermination.Stop();
  const long busyRefreshes = window->session().BusyRefreshes();
  monitor->OnStartStop();
  const double samplingSeconds =
      std::chrono::duration<double>(Clock::now() - samplingStart).count();
  const int logCounter = monitor->logCounter();
  // The monitor adds its period to its run time on every tick.
  const long ticks = std::lround(static_cast<double>(monitor->runTime()) / 0.1);
  watcher.Stop();
  window->OnDestroy();
  window.reset();
  const Watcher::Figures figures = watcher.figures();
  const double simulatedHours = samplingSeconds * speed / 3600.0;

  // ---- Figures and verdicts ----
  bool pass = true;
  auto verdict = [&](bool ok) {
    pass = pass && ok;
    return ok ? "ok" : "FAILED";
  };
  std::printf(
      "soak: profile %s, %.1f min real, %.1f h simulated (speed %.0fx), action every %.1f s\n",
      options.profile.c_str(), samplingSeconds / 60.0, simulatedHours, speed,
      options.actionSeconds);
  std::string actionText;
  for (const auto& [name, count] : actionCounts)
    actionText += " " + name + " " + std::to_string(count) + ",";
  std::printf("  actions:%s reports saved %d (missing %d)\n", actionText.c_str(), reportsSaved,
              reportsMissing);
  for (const auto& [text, count] : prompts.boxes()) {
    std::printf("  box x%d: \"%s\"\n", count,
                QString::fromStdString(text).replace('\n', ' ').toStdString().c_str());
  }
  pass = pass && reportsMissing == 0;

  std::printf(
      "  heartbeat: user-interface thread blocked at most %.0f ms (limit %.0f ms) %s, at "
      "%.1f s after \"%s\"; longest gap between beats %.0f ms (waiting for a processor "
      "included; seen by the watcher %.0f ms)\n",
      longestBlocked * 1000.0, kHeartbeatLimit * 1000.0, verdict(longestBlocked < kHeartbeatLimit),
      longestBlockedAt, longestBlockedAfter.c_str(), longestBeatGap * 1000.0,
      figures.longestGap * 1000.0);

  // The faults from outside the program.
  if (actionCounts.contains("EC lock held")) {
    const bool ok = ecLockHolder.holds() > 0 && ecLockHolder.failures() == 0 && busyRefreshes > 0 &&
                    i2cBoxesWhileHeld == 0 && longestBlockedLockHeld < kOutsideFaultBlockLimit;
    std::printf(
        "  EC lock held by another process: %d holds of %d ms (%d failed), %ld refreshes skipped "
        "as busy, %d I2C boxes for it; user-interface thread blocked at most %.0f ms while held "
        "(limit %.0f ms) %s\n",
        ecLockHolder.holds(), kEcLockHoldMs, ecLockHolder.failures(), busyRefreshes,
        i2cBoxesWhileHeld, longestBlockedLockHeld * 1000.0, kOutsideFaultBlockLimit * 1000.0,
        verdict(ok));
  }
  if (actionCounts.contains("SIGTERM with a box open")) {
    const BoxTermination::Figures box = boxTermination.figures();
    const bool ok =
        box.faults.empty() && box.ended > 0 && longestBlockedBoxChild < kOutsideFaultBlockLimit;
    std::printf(
        "  SIGTERM with the I2C box open: %d of %d runs ended in order with nothing left, the "
        "slowest %.0f ms after the signal (limit %d ms); user-interface thread blocked at most "
        "%.0f ms meanwhile (limit %.0f ms) %s\n",
        box.ended, box.runs, box.longestExit * 1000.0, kExitPatienceMs,
        longestBlockedBoxChild * 1000.0, kOutsideFaultBlockLimit * 1000.0, verdict(ok));
    for (const std::string& f : box.faults) std::printf("    %s\n", f.c_str());
  }

  // Memory after warm-up: once the script has run through one and a half times (every state
  // of the windows has been drawn once), and at least a fifth of the run.
  const double warmUp =
      std::max(runSeconds * 0.2, 1.5 * static_cast<double>(script.size()) * options.actionSeconds);
  std::vector<soak::Sample> settled;
  for (const soak::Sample& s : figures.memory)
    if (s.seconds >= warmUp) settled.push_back(s);
  const double slopePerHour = soak::Slope(settled) * 3600.0;
  const double settledSpan =
      settled.size() > 1 ? settled.back().seconds - settled.front().seconds : 0.0;
  const double growth = slopePerHour * settledSpan / 3600.0;
  // The program's caches (glyphs, pixmaps, the allocator's arenas) go on filling for the first
  // minutes of real time, whatever the simulated speed: a window shorter than two minutes
  // after warm-up sees that filling, not a leak, so its figures are shown but not judged.
  constexpr double kShortestJudgedSpan = 120.0;
  const bool judged = settledSpan >= kShortestJudgedSpan;
  std::printf(
      "  memory: resident %.1f MiB after warm-up, %.1f MiB at the end, slope %+.2f MiB/h "
      "(%+.2f MiB over the %.0f s after warm-up) %s\n",
      settled.empty() ? 0.0 : settled.front().value, settled.empty() ? 0.0 : settled.back().value,
      slopePerHour, growth, settledSpan,
      judged ? verdict(growth < 2.0) : "not judged (under two minutes after warm-up)");

  std::ifstream logFile(logPath, std::ios::binary);
  const std::string logBytes((std::istreambuf_iterator<char>(logFile)),
                             std::istreambuf_iterator<char>());
  const soak::LogVerdict log = soak::CheckLog(logBytes);
  // One line per tick: the tick count comes from the monitor's single-precision run time, so
  // it is exact to a few ticks in a long run.
  const double expectedLines = samplingSeconds / 0.1;
  const bool onePerTick = std::labs(log.lines - ticks) <= std::max(2L, ticks / 500);
  const bool logOk = log.ok() && log.lines > 0 && log.firstCounter == 1 &&
                     log.lastCounter == logCounter - 1 && onePerTick;
  std::printf(
      "  log: %ld lines for %ld ticks, counters 1..%ld (monitor at %d), all whole and in order "
      "%s; %.3f ticks per 0.1 s of wall time\n",
      log.lines, ticks, log.lastCounter, logCounter - 1, verdict(logOk),
      static_cast<double>(log.lines) / expectedLines);
  for (const std::string& f : log.faults) std::printf("    %s\n", f.c_str());

  std::printf(
      "  records: %ld checks against the machine (%ld skipped: bus faults, or the watcher held "
      "up), "
      "longest lag %.0f ms; %ld checks disagreed, the longest disagreement lasted %.0f ms "
      "(limit %.0f ms) %s\n",
      figures.agreementChecks, figures.skippedChecks, figures.longestLag * 1000.0,
      figures.transientDisagreements, figures.longestDisagreement * 1000.0,
      kAgreementWindow * 1000.0,
      verdict(figures.disagreements == 0 && figures.agreementChecks > 0));
  for (const std::string& d : figures.firstDisagreements) std::printf("    %s\n", d.c_str());

  // Exit: no written library copy may stay behind in the temporary-files directory. The C
  // runtime put beside the ACPI library in the current directory stays by design; it is listed.
  const std::vector<fs::path> left = FilesUnder(folders.tmp);
  std::printf("  exit: %zu written library copies left %s\n", left.size(), verdict(left.empty()));
  for (const fs::path& p : left) std::printf("    %s\n", p.c_str());
  for (const fs::path& p : FilesUnder(folders.cwd)) {
    std::printf("    in the current directory: %s\n", p.filename().c_str());
  }

  std::printf("soak: %s\n", pass ? "PASS" : "FAIL");
  machine.reset();
  if (!options.keep && pass) {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(folders.base, ignored);
  } else {
    std::printf("soak: folders kept in %s\n", folders.base.c_str());
  }
  return pass ? 0 : 1;
}
