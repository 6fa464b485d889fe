// The partition options of the multiple partition schemes: per partition a Start, an End and a
// Length option in blocks (some schemes add an Attribute), named with the partition's number in
// decimal. A start of all ones marks a partition unused. The schemes differ in the option
// family, the number of the first partition, how many there are, whether the options are
// mandatory and which further checks follow each partition's values.
#pragma once

#include "BadBlockMgr.h"

namespace QmpPartitionOptions {

constexpr u32 UNUSED = 0xFFFFFFFFu;
constexpr u32 QMP_PARTITIONS = 16;

// printf formats of one option family, each taking the partition number; `attribute` null =
// the family has none.
struct Names {
    const char* start;
    const char* end;
    const char* length;
    const char* attribute;
};
extern const Names kQmp;           // "QMP Partition %d Start", "... End", "... Length"
extern const Names kQmpAttribute;  // the same and "QMP Partition %d Attribute"
extern const Names kImp;           // "IMP Partition %d Start", "... End", "... Length"

// Where the figures of partition index j are stored: arrays of at least `count` entries
// (`attribute` only with a family that has one).
struct Figures {
    u32* start;
    u32* end;
    u32* length;
    u32* span;  // end - start + 1
    u32* attribute = nullptr;
};

struct Rules {
    u32 firstNumber = 1;  // the number in the names of index 0
    u32 count = QMP_PARTITIONS;
    bool mandatory = true;  // optional options: absent start and end all ones, absent length 0
    // The largest end accepted; a larger one that is not all ones raises 553 "Partition End
    // Address exceeds device size." (all ones = no end check).
    u32 endLimit = UNUSED;
};

extern const char* const kEndExceedsDevice;

// One partition's options into entry `index`, with the end check.
void ReadPartition(BadBlockMgr& scheme, const Names& names, const Rules& rules, const Figures& figures, u32 index,
                   const char* file);

// Reads the options partition by partition (Start, End, Length, Attribute), each partition's
// end check and then `check(index)` before the next partition is read.
template <typename Check>
void Read(BadBlockMgr& scheme, const Names& names, const Rules& rules, const Figures& figures, const char* file,
          Check&& check)
{
    for (u32 index = 0; index < rules.count; ++index) {
        ReadPartition(scheme, names, rules, figures, index, file);
        check(index);
    }
}

inline void Read(BadBlockMgr& scheme, const Names& names, const Rules& rules, const Figures& figures, const char* file)
{
    Read(scheme, names, rules, figures, file, [](u32) {});
}

} // namespace QmpPartitionOptions
