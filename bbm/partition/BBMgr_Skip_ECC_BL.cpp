// "Skip ECC BL": sixteen partitions from options, each socket skipping its own bad blocks inside
// every partition, and page 0 of block 0 rewritten per socket for a boot loader: bytes 8 to 39
// carry the low bytes of the blocks the socket uses for logical blocks 1 to 32 (the boot block
// map) and the spare area the SmartMedia code of each 256-byte run of the main area. The mark
// table is built but not offered: the engine's default check applies.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "QmpPartitionModel.h"
#include "ecc/SmartMediaEcc.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_ECC_BL.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_SKT};
const char* const kNoMemoryMaps = "No enough memory for the boot block maps";
const char* const kNoMemoryPages = "No enough memory for the boot loader pages";
const char* const kPageRefused = "Skip ECC BL supports pages of 2048 main-area bytes only";

// Eight codes of 256 bytes cover the main area.
constexpr u32 kMainBytes = 8 * SMARTMEDIA_ECC_RUN_BYTES;
constexpr u32 kEccStride = 4;  // code j at spare 4j to 4j + 2
// Boot block map: byte k = low byte of the block of logical block k + 1; 33 filled, 32 written.
constexpr u32 kBootMapBytes = 34;
constexpr u32 kBootMapFilled = 33;
constexpr u32 kBootMapWritten = 32;
constexpr u32 kBootMapAt = 8;
constexpr u32 kPageSlack = 100;  // the page buffers' bytes past the page
} // namespace

class BBMgr_Skip_ECC_BL : public BBMgr_Qualcomm {
public:
    BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_ECC_BL>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_ECC_BL() override { dbgprintf("BBMgr_Skip_ECC_BL: dtor\n"); }

    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    void MapBlocks();

    QmpPartitionModel m_qmp;
    DutHostBuffers m_boot_map_p;
    DutHostBuffers m_page_p;
};

BB_SCHEME_REGISTER("Skip ECC BL", kFile, 261, BBMgr_Skip_ECC_BL::Construct)

void BBMgr_Skip_ECC_BL::Initialize()
{
    // The eight codes and the boot block map are laid out for this page size.
    if (m_mainarea_sz_bytes != kMainBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageRefused);
    }
    BadBlockMgr::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, PartitionMarkTables::EntriesBySpareBytes(*this), kFile);
    m_boot_map_p.Take(m_api_p, kBootMapBytes, 0xFF, __LINE__, kFile, kNoMemoryMaps);
    m_page_p.Take(m_api_p, m_page_sz_bytes + kPageSlack, 0xFF, __LINE__, kFile, kNoMemoryPages);
}

void BBMgr_Skip_ECC_BL::MapBlocks()
{
    m_qmp.MapBlocks(*this, kMapRules, kFile);
    // Logical block 0 stays on block 0 when no partition covers it.
    m_qmp.m_block_map_p.UnmappedToItself(0);
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    for (u32 k = 0; k < kBootMapFilled; ++k) {
        u32 physical[MAX_SOCKET_NUM];
        m_qmp.Translate(k + 1, physical);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            m_boot_map_p[dut][k] = static_cast<u8>(physical[dut]);
        }
    }
    return noSocketLeft;
}

void BBMgr_Skip_ECC_BL::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (block != 0 || page != 0) {
        return;
    }
    const u8* imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_page_p[dut];
        std::memset(buffer, 0xFF, m_page_sz_bytes);
        std::memcpy(buffer, imagePage, m_mainarea_sz_bytes);
        std::memcpy(buffer + kBootMapAt, m_boot_map_p[dut], kBootMapWritten);
        for (u32 j = 0; j * SMARTMEDIA_ECC_RUN_BYTES < m_mainarea_sz_bytes; ++j) {
            SmartMediaEcc21(buffer + SMARTMEDIA_ECC_RUN_BYTES * j, buffer + m_mainarea_sz_bytes + kEccStride * j);
        }
        data[dut] = buffer;
    }
}
