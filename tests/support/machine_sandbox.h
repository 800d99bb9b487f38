// A test process's own virtual notebook: a machine named `<prefix>-<pid>` (removed when the
// process exits), entered from fresh working, temporary and runtime folders, with
// PACKWATCH_VNB, TMPDIR and XDG_RUNTIME_DIR pointing at them. The current folder and the
// variables are restored when the sandbox goes; the machine stays for the process, since a
// library that stays mapped keeps attached to the machine it first met.
#pragma once

#include "tests/support/scoped_folders.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace testing_support {

class MachineSandbox {
 public:
  explicit MachineSandbox(const std::string& prefix)
      : name_(prefix + "-" + std::to_string(getpid())),
        chdir_(std::filesystem::canonical(cwd_.path())),
        tmpEnv_("TMPDIR", tmp_.path().c_str()),
        runtimeEnv_("XDG_RUNTIME_DIR", runtime_.path().c_str()),
        vnbEnv_("PACKWATCH_VNB", name_.c_str()) {
    RemoveAtExit(name_);
    machine_ = vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error_);
  }
  ~MachineSandbox() { machine_.reset(); }
  MachineSandbox(const MachineSandbox&) = delete;
  MachineSandbox& operator=(const MachineSandbox&) = delete;

  // Null when the machine could not be opened (see error()).
  vnb::Machine* machine() const { return machine_.get(); }
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

  // Switches the machine to `profile` and stops its clock 600 simulated seconds in, so the
  // program and the model are compared at one instant. Empty, or what went wrong.
  std::string FreezeAtProfile(const char* profile) {
    if (machine_ == nullptr) return "the virtual notebook cannot be opened: " + error_;
    std::string error;
    if (!machine_->SelectProfile(profile, &error) || !machine_->SetSpeed(0.0, &error)) {
      return error;
    }
    machine_->AdvanceSimulated(600.0);
    // The model steps at most every 50 ms of real time; a step still owed from before the clock
    // stopped happens now, not between the program's read and the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    { vnb::Session settle(*machine_, vnb::HostRequest::kObserve); }
    return {};
  }

 private:
  static void RemoveAtExit(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    if (names.empty()) {
      std::atexit([] {
        for (const std::string& n : names) vnb::Segment::Remove("/" + n);
      });
    }
    names.insert(name);
  }

  TempFolder cwd_;
  TempFolder tmp_;
  TempFolder runtime_;
  std::string name_;
  ScopedChdir chdir_;
  ScopedEnv tmpEnv_;
  ScopedEnv runtimeEnv_;
  ScopedEnv vnbEnv_;
  std::string error_;
  std::unique_ptr<vnb::Machine> machine_;
};

}  // namespace testing_support
