// "Skip_SG_BBT": skip bad blocks for the image and write the SG target's two-copy bad-block
// table into each socket's two highest good blocks. The image ends N - (bad-block maximum)
// blocks in, and never below the table blocks: a socket whose image would reach its table
// blocks fails.
#include "BBSchemeRegistration.h"
#include "SgBbtTables.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_SG_BBT.cpp";
const char* const kNoMapMemory = "No enough memory for the block maps";
} // namespace

class BBMgr_SG_BBT : public BBMgr_Skip {
public:
    BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_bbt(*this, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SG_BBT>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_blk_map.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SG_BBT() override;

private:
    // Logical blocks of the image: N - max, at most up to the table blocks' logical numbers.
    u32 ImageEnd() const;

    SgBbtTables m_bbt;
    PartitionBlockTables m_blk_map;
};

BB_SCHEME_REGISTER("Skip_SG_BBT", kFile, 227, BBMgr_SG_BBT::Construct)

BBMgr_SG_BBT::~BBMgr_SG_BBT()
{
    dbgprintf("BBMgr_SG_BBT: dtor\n");
    m_blk_map.Release();
}

void BBMgr_SG_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_blk_map.Take(m_api_p, m_dev_blocks, __LINE__, kFile, kNoMapMemory);
    m_bbt.Take(*this);
}

u32 BBMgr_SG_BBT::ImageEnd() const
{
    const u32 tableStart = m_dev_blocks - SgBbtTables::kCopies;
    const u32 image = m_dev_blocks - m_blk_bad_max;
    return image < tableStart ? image : tableStart;
}

void BBMgr_SG_BBT::NewDevicesNotify()
{
    BBMgr_Skip::NewDevicesNotify();
    m_bbt.PreFill();
}

bool BBMgr_SG_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_blk_map.Fill(dut, NO_BLOCK);
    }
    const u32 imageEnd = ImageEnd();
    u32 physical[MAX_SOCKET_NUM];
    for (u32 logical = 0; logical < imageEnd; ++logical) {
        BBMgr_Skip::BlockNumTranslate(logical, physical);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            m_blk_map[dut][logical] = physical[dut];
        }
    }
    m_bbt.TableBlocksPlace(*this, m_blk_map);
    const auto lost = m_bbt.ImageCap(*this, m_blk_map, [&](u32 logical) { return logical < imageEnd; });
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (lost[dut] != NO_BLOCK && IsDutActive(dut)) {
            noSocketLeft = DutFailTooManyBadBlocks(dut) || noSocketLeft;
        }
    }
    m_bbt.PagesBuild(*this);
    return noSocketLeft;
}

void BBMgr_SG_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& image)
{
    if (!m_bbt.TablePageGet(*this, block, page, mode, data)) {
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    }
}
