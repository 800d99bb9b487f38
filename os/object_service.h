// The object-creation service that stands in for COM: per-thread initialisation and creation
// of an object by class and interface id. The objects come from a registered provider (on
// this machine the virtual notebook, which serves the hot-key ACPI device's class).
#pragma once

#include "abi/object_identity.h"

#include <cstdint>

namespace os {

using contract::Guid;
using contract::HResult;
using contract::IUnknown;
using contract::kClassNotRegistered;
using contract::kFail;
using contract::kFalse;
using contract::kNoInterface;
using contract::kNotInitialized;
using contract::kOk;
using contract::Succeeded;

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
