// Zones of 1024 physical blocks, each carrying 1000 logical blocks: a bad block shifts only the
// blocks of its own zone. Shared by the two "1000 Logical Block Skip" schemes.
#pragma once

#include "platform/Types.h"

namespace LogicalBlockZones {

constexpr u32 kZoneBlocks = 1024;    // physical blocks of a zone
constexpr u32 kZoneLogical = 1000;   // logical blocks a zone carries
constexpr u32 kZoneSpare = kZoneBlocks - kZoneLogical;

inline const char* const kWrongDeviceSize = "Device does not contain the correct number of blocks for this method";

inline u16 ZoneCount(u32 devBlocks) { return static_cast<u16>(devBlocks / kZoneBlocks); }

// First physical block of zone `zone`: skip translation counts bad blocks from there on.
inline u32 ZoneStart(u32 zone) { return zone * kZoneBlocks; }

} // namespace LogicalBlockZones
