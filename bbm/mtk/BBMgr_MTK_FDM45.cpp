// "MTK NAND FDM 4.5": the layout of "MTK File Trans format" for flash managers that keep a list
// block (list header, space and list pages) in the second partition's start block and code
// partitions that reserve a fixed number of blocks; spare layout 1 or 2 ("Version").
#include "BBSchemeRegistration.h"
#include "MtkFileTrans.h"
#include "partition/BBMgr_Qualcomm.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_FDM45.cpp";
constexpr MtkFileTrans::Names kNames{kFile, "MTK Partition %d MRFlag", "MTK Partition %d Max blocks", true, true};
const char* const kOptVersion = "Version";
const char* const kOptFeatureSet = "Feature set";

constexpr u32 kVersionLayout2 = 2;
// "Feature set" bit 0: the list page alone in the last page (1), or the list block (0) with its
// partitions laid behind their reservations.
constexpr u32 kFeatureListPageOnly = 1;

constexpr u32 kListPartition = 1;
constexpr u32 kListCountBytes = 4;
// Feature bit 0 = 1: records for partition indices 1 to 10, count = code partitions - 1.
constexpr u32 kListOnlyFirst = 1;
// Feature bit 0 = 0: pages 0 to 2 of the block; records and space entries from index 2, counts
// = code partitions - 2.
constexpr u32 kListHeaderPage = 0;
constexpr u32 kSpacePage = 1;
constexpr u32 kListPage = 2;
constexpr u32 kBlockFirst = 2;
} // namespace

class BBMgr_MTK_FDM45 : public BBMgr_Qualcomm {
public:
    BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_trans(*this, kNames)
    {
        dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_FDM45>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_trans.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_FDM45() override;

private:
    bool ListBlockPageGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);

    MtkFileTrans m_trans;
    u32 m_version = 0;
    u32 m_feature = 0;
};

BB_SCHEME_REGISTER("MTK NAND FDM 4.5", kFile, 157, BBMgr_MTK_FDM45::Construct)

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

void BBMgr_MTK_FDM45::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_trans.PartitionsRead();
    SFValueGetPrivate(kOptVersion, &m_version, __LINE__, kFile);
    SFValueGetPrivate(kOptFeatureSet, &m_feature, __LINE__, kFile);
    const bool listPageOnly = (m_feature & kFeatureListPageOnly) != 0;
    m_trans.Setup(!listPageOnly, m_version == kVersionLayout2 ? MtkSpare::Layout::Two : MtkSpare::Layout::One);
}

bool BBMgr_MTK_FDM45::BadBlocksReadNotify() { return BBMgr_Qualcomm::BadBlocksReadNotify() || m_trans.MapDuts(); }

void BBMgr_MTK_FDM45::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    m_trans.PageDataGet(block, page, mode, data, [this](u32 b, u32 p, DATA_MODE_E& m, u8** d) {
        return ListBlockPageGet(b, p, m, d);
    });
}

bool BBMgr_MTK_FDM45::ListBlockPageGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (!m_trans.IsCodeStart(kListPartition, block)) {
        return false;
    }
    const u32 codePartitions = m_trans.CodePartitions();
    using Spare = MtkFileTrans::Spare;
    if (m_feature & kFeatureListPageOnly) {
        if (page != m_pages_per_blk - 1) {
            return false;
        }
        m_trans.PagesPerDut(data, mode, Spare::Control, [&](u32 dut, u8* main) {
            MtkPages::ListPageBuild(main, m_trans.View(dut), kListOnlyFirst, MtkPages::LIST_RECORDS,
                                    codePartitions - 1, kListCountBytes);
            return 0u;
        });
        return true;
    }
    switch (page) {
    case kListHeaderPage:
        m_trans.PagesPerDut(data, mode, Spare::Untouched, [](u32, u8* main) {
            MtkPages::ListHeaderPageBuild(main);
            return 0u;
        });
        return true;
    case kSpacePage:
        m_trans.PagesPerDut(data, mode, Spare::Control, [&](u32 dut, u8* main) {
            MtkPages::SpacePageBuild(main, m_trans.View(dut), kBlockFirst, codePartitions - 2, nullptr);
            return 0u;
        });
        return true;
    case kListPage:
        m_trans.PagesPerDut(data, mode, Spare::Control, [&](u32 dut, u8* main) {
            MtkPages::ListPageBuild(main, m_trans.View(dut), kBlockFirst, MtkPages::LIST_RECORDS, codePartitions - 2,
                                    kListCountBytes);
            return 0u;
        });
        return true;
    default:
        return false;
    }
}
