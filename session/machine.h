// Which machine the program reads: the one it runs on (`host`: the kernel's batteries, its EC
// through ec_sys, DMI) or a virtual notebook (`virtual[:NAME]`), which plays the maker's EC and
// libraries. Both programs take --machine; without it PACKWATCH_VNB means a virtual machine, and
// otherwise the host is read when the kernel lists a battery or the EC file exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace session {

enum class MachineKind { kVirtual, kHost };

struct Machine {
  MachineKind kind = MachineKind::kVirtual;
  // Virtual: the machine's name ("default" for the user's own). Host: the product from DMI,
  // filled in by the session (empty when DMI does not say).
  std::string name = "default";
};

// "host" or "virtual" (the user's JSON and text name of the kind).
std::string_view MachineKindName(MachineKind kind);

// "host", "virtual", "virtual:NAME". Empty optional and `error` set when the text is none of
// these or NAME is not a usable machine name.
std::optional<Machine> ParseMachine(std::string_view text, std::string* error);

// The machine without --machine: PACKWATCH_VNB set -> that virtual machine; else host when
// the kernel (below PACKWATCH_SYSFS) lists a battery or has the EC file; else the default
// virtual machine.
Machine DefaultMachine();

// --machine's value when given, else DefaultMachine(); for a named virtual machine it sets
// PACKWATCH_VNB, so every library attaches to it. Call before anything touches a machine.
std::optional<Machine> ChooseMachine(const std::optional<std::string>& option, std::string* error);

// How many EC RAM addresses the machine offers from 0: the maker's EC maps 64 KiB; the kernel's
// EC file on the host holds the first 256 bytes only.
std::uint32_t EcRamBytes(const Machine& machine);

// "Virtual notebook (NAME)" or "This computer: PRODUCT", for the window and the text status.
std::string DescribeMachine(const Machine& machine);

// The name of the system-wide EC lock of the virtual machine in use: one lock per machine name.
std::string VirtualEcLockName();

}  // namespace session
