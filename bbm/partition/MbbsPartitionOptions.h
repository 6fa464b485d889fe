// The partition options of the multi bad block schemes: "ALG_MBBS: Partition %d Start",
// "... Length" and "... Size" (%d from 0), each asked only when the one before it was found; a
// partition is given when all three are.
#pragma once

#include "BadBlockMgr.h"

namespace MbbsPartitionOptions {

struct Partition {
    u32 start;
    u32 length;  // image blocks
    u32 size;    // blocks the partition occupies
};

extern const char* const kOptStart;
extern const char* const kOptLength;
extern const char* const kOptSize;

// Partition `index`'s options into `part`; false when it is not given. A given one is checked:
// a length above the size raises 553 "Partition size too small for data."; from index 2 on, the
// nearest given partition before it (`previous`, null for none) reaching past its start raises
// 553 "Partition overlap."; a start past the device, an empty size or one past the device
// raise 553 "'<option>' has bad value".
bool Read(BadBlockMgr& scheme, u32 index, const Partition* previous, Partition& part, const char* file);

} // namespace MbbsPartitionOptions
