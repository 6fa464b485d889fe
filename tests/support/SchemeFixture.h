// A bad-block scheme driven the way the engine drives it, against the simulated host, with no
// engine: say the geometry, the options, the bad blocks of each DUT and the scheme ID, then
// Build() (Construct, mark offset, Initialize, NewImageDataNotify) and PowerUp() (the power-up
// notifications in the engine's order); then ask for translations and page data.
//
//   geometry.imgBlocks = 100;
//   Option("Required good block area: Start block", 10);
//   BadBlocks(0, {3, 4});          // DUT 0 (socket 4)
//   Build(1);
//   EXPECT_FALSE(PowerUp());
//   EXPECT_EQ(Translate(3)[0], 5u);
#pragma once

#include "BadBlockMgr.h"
#include "support/HostFixture.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

class SchemeFixture : public HostFixture {
protected:
    // The engine's figures; the defaults are this module's device.
    struct Geometry {
        u32 devBlocks = 8192;
        u32 imgBlocks = 8192;
        u32 pagesPerBlk = 64;
        u32 blkBadMax = 160;
        u32 mainWords = 1024;
        u32 spareWords = 32;
        u8 devWidth = 16;
    };

    // What a page request gave back.
    struct PageData {
        BadBlockMgr::DATA_MODE_E mode;
        std::array<u8*, MAX_SOCKET_NUM> data;
    };

    void SetUp() override
    {
        HostFixture::SetUp();
        sim.host.ActiveDutsSet(0xF);
    }

    void TearDown() override
    {
        Destroy();
        HostFixture::TearDown();
    }

    void Option(const std::string& name, u32 value) { sim.host.OptionSet(name, value); }
    // Bad blocks of DUT `dut` (0-3; the user's socket 4 - dut), in any order.
    void BadBlocks(int dut, std::initializer_list<u32> blocks)
    {
        for (u32 b : blocks) {
            m_badBlockInfo[b] |= static_cast<u8>(1u << dut);
        }
    }

    // Forgets every DUT's bad blocks, for the next device set.
    void ClearBadBlocks() { m_badBlockInfo.clear(); }

    BadBlockMgr::BB_SCHEME_PARAMS Params()
    {
        return {geometry.devBlocks, geometry.imgBlocks, geometry.pagesPerBlk, geometry.blkBadMax,
                geometry.mainWords, geometry.spareWords, &sim.host,          geometry.devWidth,
                0,                  0,                  0,                   0,
                0};
    }

    // The engine's Initialize: registry listing, Construct by the ID option, mark offset,
    // Initialize, NewImageDataNotify.
    BadBlockMgr* Build(u32 schemeId)
    {
        Option(BadBlockMgr::m_spec_func_BB_type, schemeId);
        BadBlockMgr::BB_SCHEME_PARAMS params = Params();
        BadBlockMgr::GetAllBBSchemes();
        scheme = BadBlockMgr::Construct(&params, nullptr);
        markOffset = scheme->GetBadBlockMarkOffset();
        scheme->Initialize();
        scheme->NewImageDataNotify();
        return scheme;
    }

    // The power-up notifications; returns BadBlocksReadNotify's answer (true = no socket left).
    bool PowerUp()
    {
        int counts[MAX_SOCKET_NUM] = {};
        u32* lists[MAX_SOCKET_NUM] = {};
        u8 markData[MAX_SOCKET_NUM] = {};
        int markPages = 0;
        blocksToMarkAnswer = scheme->GetBlocksToMarkBad(counts, lists, markData, &markPages);
        scheme->NewDevicesNotify();
        std::vector<u8> info(geometry.devBlocks, 0);
        for (const auto& [block, mask] : m_badBlockInfo) {  // ascending
            if (block < info.size()) {
                info[block] = mask;
            }
            EXPECT_EQ(scheme->ReportBadBlock(mask, block), 0) << "block " << block;
        }
        scheme->ReportBackBadBlock(info.data());
        scheme->PostBadBlockInfo();
        return scheme->BadBlocksReadNotify();
    }

    // The physical block of each DUT, pre-filled with the logical block as the engine does.
    std::array<u32, MAX_SOCKET_NUM> Translate(u32 logical)
    {
        std::array<u32, MAX_SOCKET_NUM> physical;
        physical.fill(logical);
        scheme->BlockNumTranslate(logical, physical.data());
        return physical;
    }

    // A host window of image bytes over blocks [firstBlock, firstBlock + blocks); byte k of the
    // image holds ImageByte(k).
    ImagePageInfo& ImageWindow(u32 firstBlock, u32 blocks)
    {
        const u64 blockBytes = u64{geometry.pagesPerBlk} * PageBytes();
        m_window.assign(static_cast<std::size_t>(blockBytes * blocks), 0);
        const u64 start = firstBlock * blockBytes;
        for (std::size_t k = 0; k < m_window.size(); ++k) {
            m_window[k] = ImageByte(start + k);
        }
        image = {};
        image.beg_data_p = m_window.data();
        image.end_data_p = m_window.data() + m_window.size() - 1;
        image.beg_data_offset = static_cast<u32>(start);
        image.beg_data_offset_hi = static_cast<u32>(start >> 32);
        image.beg_blk = firstBlock;
        image.num_blks = blocks;
        image.ms_position = MS_POSITION_FROM_OFFSET;
        return image;
    }
    static u8 ImageByte(u64 offset) { return static_cast<u8>(offset * 7 + (offset >> 8)); }
    u32 PageBytes() const { return (geometry.mainWords + geometry.spareWords) * geometry.devWidth / 8; }

    // The window's bytes of one image page (the window must cover it).
    u8* WindowPage(u32 block, u32 page)
    {
        const u64 offset = (u64{block} * geometry.pagesPerBlk + page) * PageBytes() - image.beg_data_offset;
        return m_window.data() + offset;
    }
    // What the image holds at one page.
    std::vector<u8> ImagePage(u32 block, u32 page) const
    {
        const u64 start = (u64{block} * geometry.pagesPerBlk + page) * PageBytes();
        std::vector<u8> bytes(PageBytes());
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            bytes[k] = ImageByte(start + k);
        }
        return bytes;
    }

    PageData PageDataGet(u32 block, u32 page)
    {
        PageData out{BadBlockMgr::DATA_MODE_PER_DUT, {}};
        scheme->PageDataGet(block, page, out.mode, out.data.data(), image);
        return out;
    }

    // The read-back data pointer of a page (null = the engine skips the comparison).
    u8* PageDataGetRead(u32 block, u32 page)
    {
        u8* data = nullptr;
        scheme->PageDataGetRead(block, page, data, image);
        return data;
    }

    // The first `entries` codes of the scheme's special bad-block mark table (empty when it has none).
    std::vector<u16> SpecialMarkTable(u32 entries)
    {
        const u16* table = scheme->GetSpecialBBmark();
        return table != nullptr ? std::vector<u16>(table, table + entries) : std::vector<u16>{};
    }

    // The page bytes DUT `dut` gets (its own pointer in DATA_MODE_PER_DUT, the first one in
    // DATA_MODE_GANG); empty when it gets none. Reads a whole page, so a short buffer shows.
    std::vector<u8> DutPage(const PageData& page, int dut) const
    {
        const u8* data = page.mode == BadBlockMgr::DATA_MODE_PER_DUT ? page.data[dut] : page.data[0];
        return data != nullptr ? std::vector<u8>(data, data + PageBytes()) : std::vector<u8>{};
    }

    void Destroy()
    {
        if (scheme != nullptr) {
            scheme->DeleteObj();
            scheme = nullptr;
        }
    }

    Geometry geometry;
    BadBlockMgr* scheme = nullptr;
    u32 markOffset = 0;
    int blocksToMarkAnswer = 0;
    ImagePageInfo image{};

private:
    std::map<u32, u8> m_badBlockInfo;
    std::vector<u8> m_window;
};
