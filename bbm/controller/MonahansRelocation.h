// The relocation design of the Monahans scheme family. The image keeps its physical block
// numbers; each bad block of the image area is relocated to a good block of a reserved area
// near the top of the device, and each socket gets a relocation table at the start of the last
// page of block 0: tag 0x524E, the count of listed bad blocks, then one (bad block, replacement)
// pair per listed block, 16-bit little-endian values as the target reads them, 0xFF up to the
// table's full size, the image's bytes behind it. The schemes of the family each hold one and
// add the code that protects the table page.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"

#include <string>

class MonahansRelocation {
public:
    // Where a scheme takes its reserved area from.
    enum RESERVE_OPTIONS_E {
        // "MON: ..." options: a mandatory size, replacements downward from a next block, the 23
        // pages below the table optionally left erased, the table code written on "Spare area".
        RESERVE_MONAHANS,
        // "RBA area: ..." options: a mandatory size, a start block and a direction, the table
        // code always written.
        RESERVE_RBA,
    };

    // What the table page's code covers: each 512-byte sector of the main area (its code in the
    // spare area, which holds four), or the whole page of 2048 + 64 bytes.
    enum TABLE_CODE_E { CODE_PER_SECTOR, CODE_PER_PAGE };

    MonahansRelocation(BadBlockMgr& scheme, RESERVE_OPTIONS_E options, TABLE_CODE_E code, const char* file);
    MonahansRelocation(const MonahansRelocation&) = delete;
    MonahansRelocation& operator=(const MonahansRelocation&) = delete;

    // The whole Initialize of a scheme without options of its own: InitializeBase, OptionsRead,
    // AreaSetUp.
    void Initialize(const char* className);
    // The debug line naming the class, then the base Initialize.
    void InitializeBase(const char* className);
    // The page checks, the reserved area's options and their range checks.
    void OptionsRead();
    // The reserved area switched off for programming (and committed), the per-DUT buffers taken.
    void AreaSetUp();

    // After the base checks of BadBlocksReadNotify: per DUT the replacements and the table page,
    // or, with too many bad blocks, the socket failed through `dutFail(dut, text)` (true = no
    // socket left). True when no socket is left.
    template <typename DutFail>
    bool TablesBuild(DutFail&& dutFail)
    {
        bool noSocketLeft = false;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (!TableBuild(dut) && dutFail(dut, TooManyText(dut).c_str())) {
                noSocketLeft = true;
            }
        }
        return noSocketLeft;
    }

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    u32 ProgCount() const;

    // The page the engine programs: the image's, none for the pages left erased, and each DUT's
    // table page for the last page of block 0, with the image's bytes behind the table and, when
    // the code is to be written, `codeWrite(page)` applied to it.
    template <typename CodeWrite>
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image, CodeWrite&& codeWrite)
    {
        if (!ImagePageGet(block, page, mode, data, image)) {
            return;
        }
        const u8* imagePage = data[0];
        mode = BadBlockMgr::DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = TablePageFill(dut, imagePage);
            if (data[dut] != nullptr && m_UpdateECC) {
                codeWrite(data[dut]);
            }
        }
    }

    // Gives the buffers back to the host.
    void Release();

    u32 m_ReservedBlocks;
    u32 m_NextReservedBlock;
    u32 m_RBAStartBlock;
    u8 m_UpdateECC;
    u8 m_ForceFillFF;
    u8 m_ReserveDownward;
    DutHostBuffers m_ReplaceBlk_p;  // per DUT: m_ReservedBlocks replacement blocks, u32 each
    DutHostBuffers m_TablePage_p;   // per DUT: the table page, main and spare

private:
    void ReservedCountRead(const char* option);
    void MonahansOptionsRead();
    void RbaOptionsRead();
    void CodedMainAreaCheck() const;
    [[noreturn]] void BadValue(u16 line, const char* option) const;
    // False when the DUT has more listed bad blocks than reserved blocks (no table then).
    bool TableBuild(u32 dut);
    u32 Replacement(u32 dut, u32 c) const;
    u32 ListedIn(u32 dut, s64 from, s64 to) const;
    void TableWrite(u32 dut);
    std::string TooManyText(u32 dut) const;
    u32* ReplaceList(u32 dut) const;
    // The base page and, when it is the table page, true with data[0] at the image's page.
    bool ImagePageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                      ImagePageInfo& image);
    // The DUT's table page with the image's bytes behind the table; null without a table.
    u8* TablePageFill(u32 dut, const u8* imagePage);

    BadBlockMgr& m_scheme;
    const RESERVE_OPTIONS_E m_options;
    const TABLE_CODE_E m_code;
    const char* const m_file;
    u8 m_tableDuts;  // DUTs whose table and replacements the last power-up built
};

// The overrides every scheme of the family hands to its MonahansRelocation `m_relocation`
// unchanged: translation (slot 4, and the added slot after the destructor with its start
// ignored), the program and read counts, the read-back page (the image's place, the table page
// included) and the table build after the base checks.
#define MONAHANS_RELOCATION_OVERRIDES                                                                     \
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override                           \
    {                                                                                                     \
        BlockNumTranslate(logical, physical, 0);                                                          \
    }                                                                                                     \
    u32 NumBlocksProgGet() override { return m_relocation.ProgCount(); }                                  \
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }                                        \
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override                   \
    {                                                                                                     \
        BadBlockMgr::PageDataGetRead(block, page, data, image);                                           \
    }                                                                                                     \
    bool BadBlocksReadNotify() override                                                                   \
    {                                                                                                     \
        return BadBlockMgr::BadBlocksReadNotify() ||                                                      \
               m_relocation.TablesBuild([this](u32 dut, const char* text) { return DutFail(dut, text); }); \
    }                                                                                                     \
    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32)                       \
    {                                                                                                     \
        m_relocation.Translate(logical, physical);                                                        \
    }
