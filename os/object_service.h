// The object-creation service that stands in for COM: per-thread initialisation and creation
// of an object by class and interface id. The objects come from a registered provider (on
// this machine the virtual notebook, which serves the hot-key ACPI device's class).
#pragma once

#include "abi/object_identity.h"

#include <cstdint>

namespace os {

using abi::Guid;
using abi::HResult;
using abi::IUnknown;
using abi::kClassNotRegistered;
using abi::kFail;
using abi::kFalse;
using abi::kNoInterface;
using abi::kNotInitialized;
using abi::kOk;
using abi::Succeeded;

// What a provider supplies. `initialize` decides whether a thread may use the service;
// `create` makes an object of the class with the interface, or fails.
struct ObjectProvider {
  HResult (*initialize)();
  HResult (*create)(const Guid& clsid, const Guid& iid, void** object);
};

// Installs the process's provider (null removes it). Without one, initialisation succeeds
// and every creation fails with kClassNotRegistered.
void SetObjectProvider(const ObjectProvider* provider);

// Per-thread initialisation, counted like COM's: each success needs one Uninitialize.
HResult Initialize();
void Uninitialize();
// Fails with kNotInitialized on a thread that has not initialised.
HResult CreateInstance(const Guid& clsid, const Guid& iid, void** object);

}  // namespace os
