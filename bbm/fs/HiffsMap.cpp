#include "HiffsMap.h"

#include "ByteFields.h"

#include <cstring>

namespace hiffs {

namespace {
constexpr u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kEntriesAt = 12;
constexpr u32 kZerosAt = kEntriesAt + 4 * MAP_SECTOR_ENTRIES;  // 492
constexpr u32 kSumAt = 508;

bool Listed(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 block)
{
    for (u32 k = 0; k < listed; ++k) {
        if (list[k].bad_blk == block) {
            return true;
        }
    }
    return false;
}

bool Among(const u32* blocks, u32 count, u32 block)
{
    for (u32 k = 0; k < count; ++k) {
        if (blocks[k] == block) {
            return true;
        }
    }
    return false;
}
} // namespace

bool ReservedTableBuild(const ReservedArea& area, BadBlockMgr::BadBlkTable* list, u32 listed, u32* entries,
                        u32* mapBlocks)
{
    auto entrySet = [&](u32 block, u32 value) {
        if (block >= area.start && block - area.start < area.blocks) {
            entries[block - area.start] = value;
        }
    };
    for (u32 e = 0; e < area.blocks; ++e) {
        entries[e] = ENTRY_FREE;
    }
    u32 block = area.start;
    for (u32 m = 0; m < area.mapBlocks; ++m) {
        while (block < area.devBlocks && Listed(list, listed, block)) {
            ++block;
        }
        mapBlocks[m] = block < area.devBlocks ? block : BadBlockMgr::NO_BLOCK;
        entrySet(block++, ENTRY_MAP);
    }
    bool roomForAll = true;
    u32 previous = area.devBlocks;
    for (u32 k = 0; k < listed; ++k) {
        const u32 bad = list[k].bad_blk;
        if (bad >= area.start) {
            list[k].replace_blk = bad;
            entrySet(bad, ENTRY_BAD);
            continue;
        }
        if (bad < area.bootBlocks) {
            continue;
        }
        u32 candidate = previous;
        bool found = false;
        while (!found && candidate > area.start) {
            --candidate;
            found = !Listed(list, listed, candidate) && !Among(mapBlocks, area.mapBlocks, candidate);
        }
        if (!found) {
            list[k].replace_blk = BadBlockMgr::NO_BLOCK;
            roomForAll = false;
            continue;
        }
        list[k].replace_blk = candidate;
        entrySet(candidate, bad & 0x00FFFFFFu);
        previous = candidate;
    }
    return roomForAll;
}

u32 ReplacementOf(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 logical)
{
    for (u32 k = 0; k < listed; ++k) {
        if (list[k].bad_blk == logical) {
            return list[k].replace_blk;
        }
    }
    return logical;
}

void MapSectorWrite(u8* sector, u32 word1, u32 word2, const u32* entries, u32 count)
{
    std::memcpy(sector, kMagic, sizeof kMagic);
    ByteFields::PutLE32(sector + 4, word1);
    ByteFields::PutLE32(sector + 8, word2);
    for (u32 e = 0; e < MAP_SECTOR_ENTRIES; ++e) {
        ByteFields::PutLE32(sector + kEntriesAt + 4 * e, e < count ? entries[e] : ENTRY_NONE);
    }
    std::memset(sector + kZerosAt, 0, kSumAt - kZerosAt);
    u32 sum = 0;
    for (u32 at = 0; at < kSumAt; at += 4) {
        sum += ByteFields::GetLE32(sector + at);
    }
    ByteFields::PutLE32(sector + kSumAt, sum);
}

} // namespace hiffs
