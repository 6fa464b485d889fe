// What the RBA4LGE replacement-table schemes share: a layout fixed in block numbers (user area,
// table blocks, the reserved block area or RBA at the top), its checks against the device, and
// the mapping of one socket: the replacement walk from the top of the RBA down and the map from
// logical to physical blocks. Each scheme keeps its own table blocks and table page format.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "platform/Types.h"

#include <functional>

struct RbaLayout {
    u32 rbaStart;   // first block of the RBA
    u32 rbaBlocks;  // blocks of the RBA
    u32 ubaStart;   // physical block of logical block 0
};

// Posts "Device Total Blocks=%d, Reserved Area Blocks = %d" and "User Block Start=%d", refuses a
// layout that does not fit the device (553: image larger than the device, user area or RBA past
// its end, user area starting inside the RBA) and takes the bad blocks allowed down to the RBA's
// size. Runs before the base Initialize, which sizes the bad-block lists from that limit.
void RbaLayoutCheck(BadBlockMgr& mgr, const RbaLayout& layout, const char* file);

// How one socket is mapped. The walk hands out replacements from `firstCandidate` down, never
// below `lowestCandidate`, to the listed bad blocks below `entriesBelow` in list order, passing
// over the candidates that are listed bad themselves.
struct RbaMapRule {
    u32 firstCandidate;
    u32 lowestCandidate;
    u32 entriesBelow;
    bool countHandouts;  // the count takes each handout too, not only the bad candidates passed over
    bool blockZeroRule;  // a bad block 0 fails the DUT
    u32 remapBelow;      // listed bad blocks below this map to their replacements
    u32 tableCapacity;   // entries the table page holds
};

// The table header of RBALGE25 and RBALGE14.
struct RbaBadBlkInfo {
    u32 dwMagic;
    u32 dwBadBlkCnt;       // bad blocks counted for the socket
    u32 dwReDirectBlkIdx;  // the next candidate after the last replacement handed out
};

struct RbaMapping {
    u32 count;          // bad candidates passed over (and handouts, by the rule)
    u32 nextCandidate;  // the candidate after the last handout
    u32 entries;        // listed bad blocks below the rule's entriesBelow: the table's entries
    bool noSocketLeft;
};

// Posts a text and fails one DUT; true = no socket is left.
using RbaDutFailFn = std::function<bool(u32 dut, const char* text)>;

// Maps DUT `dut`: its replacements into the second words of its list (a listed block at or above
// the bound stands for itself; an entry left without one gets BadBlockMgr::NO_BLOCK), and entry m
// of `map` = the layout's ubaStart + m (NO_BLOCK past the device end) or the replacement of that
// block. Each of these fails the DUT with its line, the DUT mapped all the same: more listed
// blocks than the RBA takes, a bad block 0 (by the rule), replacements run out, a table page too
// small for the entries.
RbaMapping RbaDutMap(BadBlockMgr& mgr, u32 dut, const RbaLayout& layout, const RbaMapRule& rule, u32* map,
                     const RbaDutFailFn& fail);

// Listed bad blocks below `bound`.
u32 RbaEntriesBelow(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 bound);

// Each socket's map from logical to physical blocks and its table page, in host memory.
class RbaSocketTables {
public:
    // The maps (one entry a device block, NO_BLOCK) and the table pages (`pageBytes` of
    // `pageFill`); a refusal raises 553 with `failText`.
    void Take(FlashProgAPI* api_p, u32 devBlocks, u32 pageBytes, u8 pageFill, u16 line, const char* file,
              const char* failText);
    void Release();

    u32* BlockMap(u32 dut) const { return reinterpret_cast<u32*>(dwBlockMap[dut]); }
    u8* TablePage(u32 dut) const { return m_BBTPage_p[dut]; }
    // Each DUT's map entry of `logical` (NO_BLOCK past the device end).
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;

    // Every DUT mapped by the rule (RbaDutMap), then handed with its mapping to `own` for the
    // scheme's part (its table header and table blocks). True = no socket is left.
    using DutPartFn = std::function<bool(u32 dut, const RbaMapping& mapping)>;
    bool MapAll(BadBlockMgr& mgr, const RbaLayout& layout, const RbaMapRule& rule, const RbaDutFailFn& fail,
                const DutPartFn& own);

private:
    u32 m_devBlocks = 0;
    DutHostBuffers dwBlockMap;
    DutHostBuffers m_BBTPage_p;
};
