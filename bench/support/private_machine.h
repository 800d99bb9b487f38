// What the refresh benchmarks share: a private virtual notebook with the process's own folders
// (as the tests have them), and a session host that lets the benchmark wait for a refresh of
// both batteries.
#pragma once

#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "session/program_session.h"
#include "session/session_host.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace bench {

// Counts the refreshes that reached battery 2, the last of a tick's pair.
class WaitingHost final : public session::ISessionHost {
 public:
  void BatteryRefreshed(int index) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == 1) ++pairs_;
    done_.notify_all();
  }
  void ShowMessage(std::wstring, std::wstring, bool) override {}
  void ReleaseWaitingMessages() override {}

  long Pairs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pairs_;
  }
  void WaitForPair(long count) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pairs_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  long pairs_ = 0;
};

// The process's own machine, named `<prefix>-<pid>`, and its own working, temporary and runtime
// folders under the system's temporary folder; all removed again at the end.
struct PrivateMachine {
  explicit PrivateMachine(const std::string& prefix) {
    name = prefix + "-" + std::to_string(getpid());
    base = std::filesystem::temp_directory_path() / name;
    for (const char* sub : {"cwd", "tmp", "run"}) std::filesystem::create_directories(base / sub);
    std::filesystem::permissions(base / "run", std::filesystem::perms::owner_all);
    std::filesystem::current_path(base / "cwd");
    setenv("TMPDIR", (base / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    setenv("PACKWATCH_VNB", name.c_str(), 1);
    hw::SetResourceFinder(resources::FindResource);
    os::SetObjectProvider(vnb::HotKeyDeviceProvider());
    std::string error;
    machine = vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error);
    if (machine == nullptr) std::abort();
  }
  ~PrivateMachine() {
    machine.reset();
    vnb::Segment::Remove("/" + name);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  PrivateMachine(const PrivateMachine&) = delete;
  PrivateMachine& operator=(const PrivateMachine&) = delete;

  // Switches the machine to `profile` running at `speed`; empty, or what went wrong.
  std::string Use(const char* profile, double speed) {
    std::string error;
    if (!machine->SelectProfile(profile, &error) || !machine->SetSpeed(speed, &error)) return error;
    return {};
  }

  std::string name;
  std::filesystem::path base;
  std::unique_ptr<vnb::Machine> machine;
};

// The main window's start-up steps of the session, up to its first refresh; false when one
// fails.
inline bool StartAsTheProgramDoes(session::ProgramSession& program) {
  if (!program.AcquireSingleInstance() || !program.ProbeBackends() || !program.StartWorker() ||
      !program.CheckEcIdentity().valid) {
    return false;
  }
  program.InitThrottleSetPoints(0);
  program.InitThrottleSetPoints(1);
  return true;
}

}  // namespace bench
