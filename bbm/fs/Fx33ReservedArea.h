// The FlashFX 3.3 device layout, shared by the schemes of that family: the image lies block for
// block on the device; the top R = X + 2 blocks are the reserved area, which takes the two header
// blocks (the two highest good blocks) and, from the top down, one replacement for every bad
// block of the user area. One header block carries, per DUT, the dBBM header in place of the
// image's header block L.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "platform/Types.h"

#include <functional>

// What sets the schemes of the family apart.
struct Fx33Variant {
    u32 badMaxPerKilo;       // default of "BB: max allowed": D x this / 1024
    u32 headerFromImageEnd;  // L = I - this
    bool headerOnHighest;    // the header goes to the highest good block (else the second-highest)
};

class Fx33ReservedArea {
public:
    // Posts `text` and fails DUT `dut` through the host; true = no socket is left.
    using DutFailFn = std::function<bool(u32 dut, const char* text)>;

    Fx33ReservedArea(const Fx33Variant& variant, u32 devBlocks);

    // ---- Initialize ----
    // X from "BB: max allowed" (taken below D) into the scheme's m_blk_bad_max, and R; a reserved
    // area larger than the device raises 553.
    void BadMaxRead(BadBlockMgr& mgr, const char* file);
    void SerialRead(BadBlockMgr& mgr);
    // After the base Initialize: the header and page buffers, the notices to the user, and the
    // program map (off over the reserved area, on for the header block L).
    void Prepare(BadBlockMgr& mgr, const char* file);

    // ---- power-up ----
    // Header blocks and replacements of every active DUT; a DUT without them is failed. True =
    // no socket is left.
    bool DutsLayOut(BadBlockMgr& mgr, const DutFailFn& fail);
    // The dBBM header of every DUT, stored in the device's byte order.
    void HeadersBuild(BadBlockMgr& mgr, const char* file);

    // ---- operations ----
    // L to the DUT's header block, a listed bad block to its replacement, any other block to itself.
    void Translate(const BadBlockMgr& mgr, u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    u32 HeaderLogical(const BadBlockMgr& mgr) const { return mgr.m_img_blocks - m_variant.headerFromImageEnd; }
    bool IsHeaderPage(const BadBlockMgr& mgr, u32 block, u32 page) const;
    // DUT `dut`'s page buffer, holding `imagePage` with its main area taken from the header at
    // page x main bytes.
    u8* HeaderPageFill(const BadBlockMgr& mgr, u32 dut, u32 page, const u8* imagePage);

    u32 m_HeaderSize = 0;            // H = 48 + 4R bytes
    DutHostBuffers m_HeaderBuf_p;    // H + page bytes each
    DutHostBuffers m_PageBuf_p;      // one page each
    u32 m_ReservedAreaBlocks = 0;    // R
    u32 m_SerialNumber = 0;
    u32 m_HeaderPhyBlock[MAX_SOCKET_NUM];      // takes the header
    u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // named in the header

private:
    // The header blocks of one DUT, or the text of the search that found none.
    const char* HeaderBlocksFind(const BadBlockMgr& mgr, u32 dut);
    // The replacements of one DUT's listed bad blocks; false when one falls below the reserved area.
    bool ReplacementsAssign(BadBlockMgr& mgr, u32 dut) const;
    void HeaderBlocksReset(u32 dut);

    Fx33Variant m_variant;
    u32 m_devBlocks;
};
