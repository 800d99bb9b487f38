/*
 * Decides which machine the program reads, either the host or a named virtual notebook, from the
 * --machine text, the PACKWATCH_VNB variable and the kernel's sysfs files. ChooseMachine parses
 * the option or falls back to DefaultMachine. For a named virtual machine it exports the name to
 * PACKWATCH_VNB, which VirtualEcLockName reads back afterwards.
 */
#include "session/machine.h"

#include "host/host_ec.h"
#include "host/kernel_files.h"
#include "host/power_supply.h"

#include <cstdlib>

namespace session {
namespace {

constexpr std::string_view kVirtualPrefix = "virtual:";

// A virtual machine name becomes a shared-memory and lock-file name: no '/', not too long.
bool IsUsableName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (const char c : name) {
    // Rejects '/', space, control bytes and DEL; bytes from 0x80 up pass, so "lab 2" fails on its
    // space.
    if (c == '/' || static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return false;
  }
  return true;
}

std::string VnbFromEnvironment() {
  const char* value = std::getenv("PACKWATCH_VNB");
  // Unset and empty both give "", which every caller treats as no name.
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string_view MachineKindName(MachineKind kind) {
  return kind == MachineKind::kHost ? "host" : "virtual";
}

std::optional<Machine> ParseMachine(std::string_view text, std::string* error) {
  Machine machine;
  if (text == "host") {
    machine.kind = MachineKind::kHost;
    // Left empty; CheckEcIdentity later sets the host's DMI product name.
    machine.name.clear();
    return machine;
  }
  if (text == "virtual") {
    // The environment's name is taken without the IsUsableName check; unset keeps "default".
    const std::string named = VnbFromEnvironment();
    if (!named.empty()) machine.name = named;
    return machine;
  }
  // A starts-with test; "virtual:" with an empty NAME fails IsUsableName and reports an error.
  if (text.rfind(kVirtualPrefix, 0) == 0) {
    const std::string_view name = text.substr(kVirtualPrefix.size());
    if (IsUsableName(name)) {
      machine.name = std::string(name);
      return machine;
    }
    if (error != nullptr) {
      *error = "\"" + std::string(name) +
               "\" cannot name a virtual machine (1 to 200 printable characters, no '/')";
    }
    return std::nullopt;
  }
  if (error != nullptr) {
    *error = "--machine takes host, virtual or virtual:NAME, not \"" + std::string(text) + "\"";
  }
  return std::nullopt;
}

Machine DefaultMachine() {
  Machine machine;
  const std::string named = VnbFromEnvironment();
  if (!named.empty()) {
    machine.name = named;
    return machine;
  }
  const std::string root = host::SysfsRoot();
  if (host::KernelListsBattery(root) || host::EcInterfaceExists(root)) {
    machine.kind = MachineKind::kHost;
    machine.name.clear();
  }
  return machine;
}

std::optional<Machine> ChooseMachine(const std::optional<std::string>& option, std::string* error) {
  if (!option) return DefaultMachine();
  std::optional<Machine> machine = ParseMachine(*option, error);
  // "default" is not exported, so an earlier PACKWATCH_VNB stays in force for it.
  if (machine && machine->kind == MachineKind::kVirtual && machine->name != "default") {
    setenv("PACKWATCH_VNB", machine->name.c_str(), 1);
  }
  return machine;
}

std::uint32_t EcRamBytes(const Machine& machine) {
  // 0x10000 covers addresses 0 to 0xFFFF.
  return machine.kind == MachineKind::kHost ? host::kHostEcBytes : 0x10000;
}

std::string DescribeMachine(const Machine& machine) {
  if (machine.kind == MachineKind::kVirtual) return "Virtual notebook (" + machine.name + ")";
  return machine.name.empty() ? std::string("This computer") : "This computer: " + machine.name;
}

std::string VirtualEcLockName() {
  const std::string named = VnbFromEnvironment();
  // PACKWATCH_VNB=lab gives "PackwatchEcLock-lab"; an unusable name shares the plain lock.
  if (named.empty() || !IsUsableName(named)) return "PackwatchEcLock";
  return "PackwatchEcLock-" + named;
}

}  // namespace session
