// The small tables through which a MediaTek target finds its partitions on one device: the
// header page, the list (with its list header) and space pages, the mapping table pages of a code
// partition and the pattern page of each FS region. Each builder writes only its own fields into
// a page's main area in the target's byte order (numbers little-endian) from one DUT's block map
// and the partition table; the other bytes stay as the image has them.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

// The tag a list record carries.
enum class MtkListTag { FromImage, ENFB, RESB };

struct MtkPartitionEntry {
    u32 start = BadBlockMgr::NO_BLOCK;  // first logical block; NO_BLOCK = not used
    u32 size = 0;                       // blocks
    u32 maxBlocks = 0;                  // blocks reserved on the device; 0 = none
    MtkListTag tag = MtkListTag::FromImage;

    bool Used() const { return start != BadBlockMgr::NO_BLOCK; }
    u32 Last() const { return start + size - 1; }
};

// One DUT's block map and the partition table, as the page builders read them.
struct MtkBlockMapView {
    const u32* map;  // physical block of each logical block; NO_BLOCK = none
    u32 mapBlocks;
    const MtkPartitionEntry* partitions;
    u32 partitionCount;
    u32 codePartitions;  // partitions that count as code partitions, from index 0

    // NO_BLOCK for a block past the map.
    u32 Physical(u32 logical) const { return logical < mapBlocks ? map[logical] : BadBlockMgr::NO_BLOCK; }
    // The partition at `index`, or an unused one past the table.
    MtkPartitionEntry Partition(u32 index) const
    {
        return index < partitionCount ? partitions[index] : MtkPartitionEntry{};
    }
    bool IsCode(u32 index) const { return index < codePartitions && Partition(index).Used(); }
};

namespace MtkPages {

constexpr u32 HEADER_RECORDS = 8;
constexpr u32 HEADER_RECORD_BYTES = 64;
constexpr u32 HEADER_VALUES = 6;
constexpr u32 LIST_RECORD_BYTES = 16;
constexpr u32 LIST_RECORDS = 10;
constexpr u32 SPACE_PAGE_BYTES = 272;
constexpr u32 MAPPING_ENTRY_BYTES = 4;
// The value of a pattern page: the region's bad blocks plus this.
constexpr u32 PATTERN_VALUE_BASE = 12;
extern const char* const LIST_HEADER_TEXT;  // "MTK_FOTA_SUPER_BLOCK_HEADER_V01", no zero behind

// Header page: every one of the 8 records gets at bytes 50 to 61 the low 16 bits of the physical
// blocks of logical blocks first to first + 5; an entry whose logical block is not below `limit` is 0.
void HeaderPageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 limit);

// One list record: bytes 8 to 11 the start block (u32), bytes 12 to 15 the tag unless it is FromImage.
void ListRecordPut(u8* record, u32 startBlock, MtkListTag tag);
// List page: `records` records from byte 0 for partition indices first, first + 1, ...: the
// physical start block of a code partition, else 0, and each partition's tag; behind the last
// record `countValue`, `countBytes` (2 or 4) wide.
void ListPageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 records, u32 countValue, u32 countBytes);

// List header page: the signature text at byte 0.
void ListHeaderPageBuild(u8* main);

// One 12-byte space entry of partition `index`: its first and last physical block and its limit
// block (the physical start + max blocks - 1, or the last block when there is no reservation);
// 12 zero bytes for a partition that is no code partition.
void SpaceEntryPut(u8* entry, const MtkBlockMapView& view, u32 index);
// Bytes 192 to 267 zero, and at 268 the 32-bit sum of the 67 little-endian words before.
void SpaceTailPut(u8* main);
// Space page: `countValue` at byte 4, from byte 8 the entries of partition indices first to
// first + 13 with the 16 bytes `gap` before the eleventh entry, then the tail.
void SpacePageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 countValue, const u8* gap);

// Mapping table page `tablePage` of code partition `index`, `perPage` entries a page: entry e
// (e = tablePage x perPage ...) is the physical block of logical block start + 1 + e, written
// while e is below the partition's size. Answers how many entries the page got.
u32 MappingPageBuild(u8* main, const MtkBlockMapView& view, u32 index, u32 tablePage, u32 perPage);

// Pattern page of a region: `value` at bytes 64 and 320.
void PatternPageBuild(u8* main, u32 value);

} // namespace MtkPages
