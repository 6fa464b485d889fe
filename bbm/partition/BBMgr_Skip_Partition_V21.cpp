// "Skip with Partition V21 style": "Skip with Partition style" with a special range of logical
// blocks, inside one partition, laid out in pairs: two consecutive logical blocks of the range
// always land on two consecutive good blocks, so a bad block costs its partner as well.
#include "BBSchemeRegistration.h"
#include "OptionBadValue.h"
#include "SmpPartitionModel.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition_V21.cpp";
const char* const kOptRangeStart = "SWP: Special Range Start Block";
const char* const kOptRangeEnd = "SWP: Special Range End Block";
constexpr u32 kDefaultRangeStart = 509;
constexpr u32 kDefaultRangeEnd = 3708;
const char* const kOddRange = "The special Range must have even number of blocks!";
} // namespace

class BBMgr_SkipMPF_V21 : public BBMgr_Skip {
public:
    BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_V21>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_smp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        const SmpPartitionModel::PairRange pairs{m_special_range_start, m_special_range_end};
        return m_smp.MapUnlessNoSocketLeft(BBMgr_Skip::BadBlocksReadNotify(), *this, &pairs);
    }
    bool HasSpecialBBmark() override { return m_smp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_smp.MarkTable(); }
    ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

private:
    SmpPartitionModel m_smp;
    u32 m_special_range_start = kDefaultRangeStart;
    u32 m_special_range_end = kDefaultRangeEnd;
};

BB_SCHEME_REGISTER("Skip with Partition V21 style", kFile, 215, BBMgr_SkipMPF_V21::Construct)

// A range that ends more than one block before it starts would walk its partition backwards; an
// empty range (end = start - 1) is accepted.
void BBMgr_SkipMPF_V21::Initialize()
{
    BBMgr_Skip::Initialize();
    u32 start = kDefaultRangeStart;
    u32 end = kDefaultRangeEnd;
    if (!m_api_p->SpecialFeatureGet(kOptRangeStart, &start)) {
        start = kDefaultRangeStart;
    }
    if (!m_api_p->SpecialFeatureGet(kOptRangeEnd, &end)) {
        end = kDefaultRangeEnd;
    }
    if (((end - start + 1) & 1u) != 0) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kOddRange);
    }
    if (s64{end} + 1 < s64{start}) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptRangeEnd);
    }
    m_special_range_start = start;
    m_special_range_end = end;
    m_smp.DataOnlyLayoutBuild(*this, kFile);
}
