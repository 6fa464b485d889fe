#include "FlashFxTopWalk.h"

#include "FlashFxBmp.h"

#include <algorithm>

namespace FlashFx {

namespace {
constexpr u32 kParityBit32 = 31;

// Writes that would pass the map's end are dropped; a walk that fits never makes one.
class MapWriter {
public:
    MapWriter(u32* map, u32 entries) : m_map(map), m_entries(entries) {}
    void Set(u32 k, u32 value)
    {
        if (k < m_entries) {
            m_map[k] = value;
        }
    }

private:
    u32* m_map;
    u32 m_entries;
};

u32 EntryOf(u32 block, const ReplacementRule& rule)
{
    if (!rule.relative) {
        return MAP_REPLACEMENT + block;
    }
    u32 value = block - rule.first_replaced;
    InsertParityBit(value, PARITY_ODD, kParityBit32, 32);
    return value;
}
} // namespace

TopWalkResult TopWalkMapBuild(BadBlockMgr::BadBlkTable* list, u32 listed, u32 devBlocks, u32 reserved, u32* map,
                              u32 entries, const ReplacementRule& rule)
{
    std::fill(map, map + entries, MAP_FREE);
    for (u32 j = 0; j < listed; ++j) {
        list[j].replace_blk = BadBlockMgr::NO_BLOCK;
    }
    MapWriter out(map, entries);
    const s64 top = s64{devBlocks} - 1;
    const s64 rbaStart = s64{devBlocks} - reserved;
    // The lowest block the map can describe and the reserved area holds.
    const s64 lowest = std::max(rbaStart, top + 1 - s64{entries});
    TopWalkResult result;
    auto stray = [&](s64 block) {
        result.fits = false;
        result.stray_block = static_cast<u32>(std::max<s64>(block, 0));
        return result;
    };

    u32 k = 0;
    s64 upper = top;
    u32 used = 2;
    if (listed == 0) {
        out.Set(0, MAP_BMP);
        out.Set(1, MAP_BMP);
        k = 2;
    }
    for (u32 j = listed; j > 0; --j) {
        const s64 block = list[j - 1].bad_blk;
        if (block == upper) {
            out.Set(k, MAP_BAD);
            k += 1;
            upper -= 1;
            used += 1;
        } else if (block == upper - 1) {
            out.Set(k, MAP_BAD);
            out.Set(k + 1, MAP_BAD);
            k += 2;
            upper -= 2;
            used += 2;
        } else {
            out.Set(k, MAP_BMP);
            out.Set(k + 1, MAP_BMP);
            k += 2;
            break;
        }
        // Provisional, for a list that ends here.
        out.Set(k, MAP_BMP);
        out.Set(k + 1, MAP_BMP);
    }
    if (upper - 1 < lowest) {
        result.bmp_block = static_cast<u32>(top - 1);
        return stray(upper - 1);
    }
    result.bmp_block = static_cast<u32>(upper - 1);

    u32 replaced = 0;
    u32 passed = 0;
    for (u32 l = 0; l < listed && list[l].bad_blk <= rbaStart; ++l) {
        if (list[l].bad_blk < rule.first_replaced) {
            continue;
        }
        s64 candidate = top - used - replaced - passed;
        for (u32 j = listed; j > 0; --j) {
            if (list[j - 1].bad_blk == candidate) {
                out.Set(k, MAP_BAD);
                ++k;
                ++passed;
                --candidate;
            }
        }
        if (candidate < lowest) {
            return stray(candidate);
        }
        list[l].replace_blk = static_cast<u32>(candidate);
        ++replaced;
        if (list[l].bad_blk < rbaStart) {
            out.Set(k, EntryOf(list[l].bad_blk, rule));
            ++k;
        }
    }
    return result;
}

} // namespace FlashFx
