// The engine on the whole simulated programmer (host, FPGA, four devices): a StdNand built in
// the arena as AlgoCreate builds it, with the host registered, on devices of a chosen geometry
// (few blocks by default, so that every power-up's full scan stays fast). TearDown destroys the
// engine as signal 4 does and checks that no host memory and no arena block is left.
#pragma once

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "stdnand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A window of the host's image over blocks [firstBlock, firstBlock + blocks) of `image`.
inline ImagePageInfo ImageWindowOver(std::vector<u8>& image, u32 blockBytes, u32 firstBlock, u32 blocks,
                                     u32 xferMode)
{
    ImagePageInfo info{};
    const u64 offset = static_cast<u64>(firstBlock) * blockBytes;
    info.beg_data_p = image.data() + offset;
    info.end_data_p = info.beg_data_p + static_cast<u64>(blocks) * blockBytes - 1;
    info.beg_data_offset = static_cast<u32>(offset);
    info.beg_blk = firstBlock;
    info.num_blks = blocks;
    info.xfer_mode = xferMode;
    info.ms_position = MS_POSITION_FROM_OFFSET;
    return info;
}

// A probe scheme's GetBlocksToMarkBad over per-DUT lists: the marks zero spare word 0 (at page
// word `spareWord0`) of one mark page; 2 when no DUT has a new bad block.
inline int NewBadBlocksGive(std::array<std::vector<u32>, MAX_SOCKET_NUM>& newBad, u32 spareWord0, int* counts,
                            u32** blocks, u8* markData, int* markPages)
{
    bool any = false;
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        counts[dut] = static_cast<int>(newBad[dut].size());
        blocks[dut] = newBad[dut].data();
        any = any || counts[dut] != 0;
    }
    if (!any) {
        return 2;
    }
    markData[2 * spareWord0] = 0x00;
    markData[2 * spareWord0 + 1] = 0x00;
    *markPages = 1;
    return 0;
}
inline void NewBadBlocksCleanUp(int* counts, u32** blocks)
{
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        counts[dut] = 0;
        blocks[dut] = nullptr;
    }
}

// The engine with its state open to the tests.
class StdNandProbe : public StdNand {
public:
    using StdNand::StdNand;
    using StdNand::CommandSend;
    using StdNand::m_AleStyle;
    using StdNand::m_BadBlkmarkOffset;
    using StdNand::m_BadBlockMgr_p;
    using StdNand::m_BBDetection;
    using StdNand::m_BBMarkCompMask;
    using StdNand::m_BBMarkStyle;
    using StdNand::m_BlockErrBudget;
    using StdNand::m_bCheckBBMarkInData;
    using StdNand::m_bFill00InitialBB;
    using StdNand::m_BlkBadMax;
    using StdNand::m_bSkipSafetyIDCheck;
    using StdNand::m_bVerifyAfterProg;
    using StdNand::m_ErrBitsPerPage;
    using StdNand::m_ErrBitsPerPageCfg;
    using StdNand::m_ExtraID;
    using StdNand::m_ExtraIDCount;
    using StdNand::m_FirstOpFlags;
    using StdNand::m_MarkBadState;
    using StdNand::m_MarkPageBuf_p;
    using StdNand::m_nand_api_p;
    using StdNand::m_NewBadCount_p;
    using StdNand::m_NewBadList_p;
    using StdNand::m_PrimaryBadBlockInfo_p;
    using StdNand::m_ReadyMask;
    using StdNand::m_SwitchedOutMask;
    using StdNand::m_uSdelayBusyPoll;
    using StdNand::m_VerifyInterval;
};

class EngineFixture : public ::testing::Test {
protected:
    static constexpr u32 kBlocks = 32;

    static SimProgrammerConfig SmallDevices(u32 blocks = kBlocks)
    {
        SimProgrammerConfig config;
        config.geometry.blocks = blocks;
        return config;
    }

    explicit EngineFixture(SimProgrammerConfig config = SmallDevices()) : m_config(config)
    {
        m_params = alg_params;
        m_params.dev_blocks = config.geometry.blocks;
        m_params.img_blocks = config.geometry.blocks;
        m_params.blk_bad_max = config.geometry.blocks / 4;
        m_parms = _parms;
    }

    void SetUp() override
    {
        LM_Phapi::ResetForLoad();
        ose::DebugOutputClear();
        // Module-level state that stays set for the module's life: every test loads it afresh.
        bDisable_Kelvory = 0;
        std::memcpy(m_savedMarkTable, default_BBmark_16bitsmallpage, sizeof m_savedMarkTable);
        sim = std::make_unique<SimProgrammer>(m_config);
        sim->host.OptionSet("Bad block handling type", 1);
    }

    void TearDown() override
    {
        Destroy();
        EXPECT_EQ(sim->host.MemLiveBlocks(), 0u) << "host memory leaked";
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u) << "arena blocks left taken";
        sim.reset();
        std::memcpy(default_BBmark_16bitsmallpage, m_savedMarkTable, sizeof m_savedMarkTable);
        bDisable_Kelvory = 0;
        LM_Phapi::ResetForLoad();
    }

    // Builds the engine in the arena and hands it the host, as signal 3 does.
    StdNandProbe& Create()
    {
        void* place = LM_Phapi::AlignedBufGet(sizeof(StdNandProbe));
        nand = new (place) StdNandProbe(&m_parms, _pins, _sects, &m_params, 0, 0, 0, 0, 0, false);
        nand->ProgApiPtrSet(&sim->host);
        return *nand;
    }
    StdNandProbe& CreateInitialized()
    {
        Create();
        nand->Initialize();
        return *nand;
    }
    void Destroy()
    {
        if (nand != nullptr) {
            TarvellAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(nand));
            nand = nullptr;
        }
    }

    SimHost& Host() { return sim->host; }
    NandDevice& Dut(int dut) { return sim->Dut(dut); }
    bool Logged(const std::string& line) const
    {
        for (const std::string& posted : sim->host.EventLog()) {
            if (posted == line) {
                return true;
            }
        }
        return false;
    }
    // Writes a page straight into a device (main then spare words), as a programmer would have.
    void DevicePageWrite(int dut, u32 block, u32 page, const std::vector<u16>& words)
    {
        NandDevice& device = Dut(dut);
        const u32 row = block * device.Geometry().pagesPerBlock + page;
        device.Command(0x80);
        for (u8 byte : {u8{0}, u8{0}, u8(row), u8(row >> 8), u8(row >> 16)}) {
            device.Address(byte);
        }
        for (u16 word : words) {
            device.DataIn(word);
        }
        device.Command(0x10);
    }

    SimProgrammerConfig m_config;
    StdNandParamsPins m_params;
    DEVPARMS m_parms;
    u16 m_savedMarkTable[DEFAULT_BBMARK_CODES];
    std::unique_ptr<SimProgrammer> sim;
    StdNandProbe* nand = nullptr;
};
