#include "PantechSystemBlock.h"

#include "ByteFields.h"
#include "ecc/PantechSectorRs.h"

#include <cstring>

namespace pantech {

namespace {
const char kSystemVersion[] = "OKNFS_SYS_FAT_100S";  // written with its terminating zero
const char kListSignature[] = "OKNFS1S0";            // written without
constexpr u32 kListSignatureBytes = 8;
constexpr u32 kVersionAt[] = {0, 15872};

// The fixed 32-bit fields: the table's head and, per partition, its flags, start and span in
// blocks x 16 (partition 0 from block 1, as block 0 is this block).
constexpr struct {
    u32 at;
    u32 value;
} kFixedFields[] = {
    {512, 3},       {516, 13},    {520, 11},
    {528, 0x10001}, {532, 16},    {536, 6128},
    {692, 0x10001}, {696, 6144},  {700, 10240},
    {856, 0x10001}, {860, 16384}, {864, 16384},
};

// The bad-block list of partition m: its signature, its count, the entries, its end signature.
constexpr u32 kListStride = 2048;
constexpr u32 kListAt = 2560;
constexpr u32 kListCountAt = 2568;
constexpr u32 kListEntriesAt = 2572;
constexpr u32 kListEndAt = 4600;
constexpr u32 kEntryBytes = 4;
constexpr u32 kBlockScale = 16;
static_assert((kListEndAt - kListEntriesAt) / kEntryBytes == LIST_ENTRIES_MAX);

constexpr u32 kData1Start = 384;
constexpr u32 kData2Start = 1024;

// The system pages: four sectors of 512 area bytes and 8 extra bytes, each followed by parity.
constexpr u32 kChunkBytes = 2048;
constexpr u32 kSectors = 4;
constexpr u32 kSectorAreaBytes = 512;
constexpr u32 kSectorBytes = PANTECH_RS_DATA_BYTES + PANTECH_RS_PARITY_BYTES;
static_assert(kSectors * kSectorBytes == SYSTEM_PAGE_BYTES);
// In pages 0 and 1 the chunk's bytes 2000 to 2003 move to sector 0's extra bytes, out of the
// stretch that becomes the first spare bytes of the page.
constexpr u32 kMovedPages = 2;
constexpr u32 kMovedAt = 2000;
constexpr u32 kMovedBytes = 4;
constexpr u32 kMovedToSector = 0;
constexpr u32 kMovedFromSector = 3;

u32 ListBase(u32 partition) { return kListStride * partition; }
} // namespace

u32 getLogicalPartion(u32 block)
{
    return block < kData1Start ? 0 : block < kData2Start ? 1 : 2;
}

void fill_h9_system_parameters(u8* area)
{
    for (u32 at : kVersionAt) {
        std::memcpy(area + at, kSystemVersion, sizeof kSystemVersion);
    }
    for (const auto& field : kFixedFields) {
        ByteFields::PutLE32(area + field.at, field.value);
    }
    const u32 none[PARTITIONS] = {};
    for (u32 m = 0; m < PARTITIONS; ++m) {
        std::memcpy(area + ListBase(m) + kListAt, kListSignature, kListSignatureBytes);
        std::memcpy(area + ListBase(m) + kListEndAt, kListSignature, kListSignatureBytes);
    }
    ListCountsStore(area, none);
}

bool add_bad_block(u8* area, u32 counts[PARTITIONS], u32 partition, u32 block)
{
    if (counts[partition] >= LIST_ENTRIES_MAX) {
        return false;
    }
    ByteFields::PutLE32(area + ListBase(partition) + kListEntriesAt + kEntryBytes * counts[partition], block * kBlockScale);
    ++counts[partition];
    return true;
}

void ListCountsStore(u8* area, const u32 counts[PARTITIONS])
{
    for (u32 m = 0; m < PARTITIONS; ++m) {
        ByteFields::PutLE32(area + ListBase(m) + kListCountAt, counts[m]);
    }
}

void gen_nand_system_block_image(const u8* area, u8* systemImage)
{
    for (u32 page = 0; page < SYSTEM_PAGES; ++page) {
        const u8* chunk = area + kChunkBytes * page;
        for (u32 s = 0; s < kSectors; ++s) {
            u8 input[PANTECH_RS_DATA_BYTES];
            std::memcpy(input, chunk + kSectorAreaBytes * s, kSectorAreaBytes);
            std::memset(input + kSectorAreaBytes, 0xFF, PANTECH_RS_DATA_BYTES - kSectorAreaBytes);
            if (page < kMovedPages && s == kMovedToSector) {
                std::memcpy(input + kSectorAreaBytes, chunk + kMovedAt, kMovedBytes);
            }
            if (page < kMovedPages && s == kMovedFromSector) {
                std::memset(input + (kMovedAt - kSectorAreaBytes * s), 0xFF, kMovedBytes);
            }
            u8* sector = systemImage + SYSTEM_PAGE_BYTES * page + kSectorBytes * s;
            ByteFields::Groups32Reverse(input, sector, PANTECH_RS_DATA_BYTES);
            shm_gen_ecc520(sector, sector + PANTECH_RS_DATA_BYTES);
        }
    }
}

} // namespace pantech
