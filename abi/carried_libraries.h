// The libraries the program carries inside itself: resource id and file name of each, and the
// resource type they are stored under. The build embeds them under these ids (resources/ reads
// this file) and the loaders of hw/ write them out under them.
#pragma once

#include <string_view>

namespace contract {

inline constexpr int kBridgeLibraryResource = 150;   // TesselDll.dll
inline constexpr int kEcLibraryResource = 129;       // Brantel.dll
inline constexpr int kRuntimeLibraryResource = 131;  // msvcr100.dll
inline constexpr int kAcpiLibraryResource = 133;     // Sorrel.dll
inline constexpr std::string_view kLibraryResourceType = "DLL";

}  // namespace contract
