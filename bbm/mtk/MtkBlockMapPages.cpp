#include "MtkBlockMapPages.h"

#include "ByteFields.h"

#include <cstring>

namespace MtkPages {

const char* const LIST_HEADER_TEXT = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";

namespace {
constexpr u32 kHeaderValuesAt = 50;
constexpr u32 kListStartAt = 8;
constexpr u32 kListTagAt = 12;
constexpr u32 kTagBytes = 4;
const char* const kTagENFB = "ENFB";
const char* const kTagRESB = "RESB";

constexpr u32 kSpaceCountAt = 4;
constexpr u32 kSpaceEntriesAt = 8;
constexpr u32 kSpaceEntries = 14;
constexpr u32 kSpaceEntryBytes = 12;
constexpr u32 kSpaceGapBefore = 10;  // the gap lies before the eleventh entry
constexpr u32 kSpaceGapBytes = 16;
constexpr u32 kSpaceZeroAt = 192;
constexpr u32 kSpaceSumAt = 268;
constexpr u32 kSpaceSumWords = kSpaceSumAt / 4;

constexpr u32 kPatternValueAt[] = {64, 320};
} // namespace

void HeaderPageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 limit)
{
    for (u32 r = 0; r < HEADER_RECORDS; ++r) {
        u8* values = main + HEADER_RECORD_BYTES * r + kHeaderValuesAt;
        for (u32 k = 0; k < HEADER_VALUES; ++k) {
            const u32 logical = first + k;
            ByteFields::PutLE16(values + 2 * k, logical < limit ? view.Physical(logical) : 0);
        }
    }
}

void ListRecordPut(u8* record, u32 startBlock, MtkListTag tag)
{
    ByteFields::PutLE32(record + kListStartAt, startBlock);
    if (tag != MtkListTag::FromImage) {
        std::memcpy(record + kListTagAt, tag == MtkListTag::ENFB ? kTagENFB : kTagRESB, kTagBytes);
    }
}

void ListPageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 records, u32 countValue, u32 countBytes)
{
    for (u32 k = 0; k < records; ++k) {
        const u32 index = first + k;
        const u32 start = view.IsCode(index) ? view.Physical(view.Partition(index).start) : 0;
        ListRecordPut(main + LIST_RECORD_BYTES * k, start, view.Partition(index).tag);
    }
    u8* count = main + LIST_RECORD_BYTES * records;
    if (countBytes == 4) {
        ByteFields::PutLE32(count, countValue);
    } else {
        ByteFields::PutLE16(count, countValue);
    }
}

void ListHeaderPageBuild(u8* main) { std::memcpy(main, LIST_HEADER_TEXT, std::strlen(LIST_HEADER_TEXT)); }

void SpaceEntryPut(u8* entry, const MtkBlockMapView& view, u32 index)
{
    if (!view.IsCode(index)) {
        std::memset(entry, 0, kSpaceEntryBytes);
        return;
    }
    const MtkPartitionEntry p = view.Partition(index);
    const u32 first = view.Physical(p.start);
    const u32 last = view.Physical(p.Last());
    ByteFields::PutLE32(entry, first);
    ByteFields::PutLE32(entry + 4, last);
    ByteFields::PutLE32(entry + 8, p.maxBlocks != 0 ? first + p.maxBlocks - 1 : last);
}

void SpaceTailPut(u8* main)
{
    std::memset(main + kSpaceZeroAt, 0, kSpaceSumAt - kSpaceZeroAt);
    u32 sum = 0;
    for (u32 w = 0; w < kSpaceSumWords; ++w) {
        sum += ByteFields::GetLE32(main + 4 * w);
    }
    ByteFields::PutLE32(main + kSpaceSumAt, sum);
}

void SpacePageBuild(u8* main, const MtkBlockMapView& view, u32 first, u32 countValue, const u8* gap)
{
    ByteFields::PutLE32(main + kSpaceCountAt, countValue);
    u8* at = main + kSpaceEntriesAt;
    for (u32 k = 0; k < kSpaceEntries; ++k) {
        if (k == kSpaceGapBefore) {
            if (gap != nullptr) {
                std::memcpy(at, gap, kSpaceGapBytes);
            } else {
                std::memset(at, 0xFF, kSpaceGapBytes);
            }
            at += kSpaceGapBytes;
        }
        SpaceEntryPut(at, view, first + k);
        at += kSpaceEntryBytes;
    }
    SpaceTailPut(main);
}

u32 MappingPageBuild(u8* main, const MtkBlockMapView& view, u32 index, u32 tablePage, u32 perPage)
{
    const MtkPartitionEntry p = view.Partition(index);
    const u64 firstEntry = u64{tablePage} * perPage;
    if (firstEntry >= p.size) {
        return 0;
    }
    const u32 entries = static_cast<u32>(p.size - firstEntry < perPage ? p.size - firstEntry : perPage);
    for (u32 k = 0; k < entries; ++k) {
        const u32 logical = p.start + 1 + static_cast<u32>(firstEntry) + k;
        ByteFields::PutLE32(main + MAPPING_ENTRY_BYTES * k, view.Physical(logical));
    }
    return entries;
}

void PatternPageBuild(u8* main, u32 value)
{
    for (u32 at : kPatternValueAt) {
        ByteFields::PutLE32(main + at, value);
    }
}

} // namespace MtkPages
