// "MTK File Trans format": code partitions laid from block 0 behind each socket's bad blocks, the
// file-system area region by region by the image's placement table, and per socket the header
// page in block 0, the list page of the second partition, the mapping tables of the code
// partitions that ask for them and a pattern page per region (spare layout 1).
#include "BBSchemeRegistration.h"
#include "MtkFileTrans.h"
#include "partition/BBMgr_Qualcomm.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK.cpp";
constexpr MtkFileTrans::Names kNames{kFile, "MTK Partition %d MFlag", nullptr, false, false};

// The list page: records for partition indices 1 to 10 and a 16-bit count, in the last page of
// the second partition's start block.
constexpr u32 kListPartition = 1;
constexpr u32 kListFirst = 1;
constexpr u32 kListCountBytes = 2;
} // namespace

class BBMgr_MTK : public BBMgr_Qualcomm {
public:
    BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_trans(*this, kNames)
    {
        dbgprintf("BBMgr_MTK: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_trans.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK() override;

private:
    bool ListPageGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);

    MtkFileTrans m_trans;
};

BB_SCHEME_REGISTER("MTK File Trans format", kFile, 99, BBMgr_MTK::Construct)

BBMgr_MTK::~BBMgr_MTK() { dbgprintf("BBMgr_MTK: dtor\n"); }

void BBMgr_MTK::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_trans.PartitionsRead();
    m_trans.Setup(false, MtkSpare::Layout::One);
}

bool BBMgr_MTK::BadBlocksReadNotify() { return BBMgr_Qualcomm::BadBlocksReadNotify() || m_trans.MapDuts(); }

void BBMgr_MTK::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    m_trans.PageDataGet(block, page, mode, data, [this](u32 b, u32 p, DATA_MODE_E& m, u8** d) {
        return ListPageGet(b, p, m, d);
    });
}

bool BBMgr_MTK::ListPageGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (!m_trans.IsCodeStart(kListPartition, block) || page != m_pages_per_blk - 1) {
        return false;
    }
    m_trans.PagesPerDut(data, mode, MtkFileTrans::Spare::Control, [&](u32 dut, u8* main) {
        MtkPages::ListPageBuild(main, m_trans.View(dut), kListFirst, MtkPages::LIST_RECORDS,
                                m_trans.CodePartitions() - 1, kListCountBytes);
        return 0u;
    });
    return true;
}
