// What the object-creation service and the objects it hands out share across libraries: class
// and interface ids, result codes, and the first three slots of every object.
#pragma once

#include <cstdint>

namespace contract {

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend bool operator==(const Guid&, const Guid&) = default;
};

using HResult = std::int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;  // already initialised
inline constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154u);
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kNotInitialized = static_cast<HResult>(0x800401F0u);
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);
inline constexpr bool Succeeded(HResult hr) { return hr >= 0; }

// The first three slots of every object the service hands out. Objects add their own slots
// after these; no virtual destructor, so slot positions are exactly the declaration order.
class IUnknown {
 public:
  virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

}  // namespace contract
