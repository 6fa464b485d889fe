// "Palm MultiPartition": a device-sized image laid onto three fixed partitions, boot code from
// block 0, tokens and the OS image, whose starts are options. Inside each partition every socket
// skips its own bad blocks, counted from the partition's start; the boot-code and tokens
// partitions end in reserves that absorb their bad blocks and are never programmed.
#include "BBSchemeRegistration.h"
#include "OptionBadValue.h"
#include "PartitionGapPass.h"
#include "PartitionMapWalk.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Palm_MultiPartition.cpp";

struct PalmOption {
    const char* name;
    const char* missing;  // the text of its absence
};
const PalmOption kOptBootCodeMaxBB{"PMP: BootCode Parition MaxBB",
                                   "Missed Special Feature 'PMP: BootCode Parition MaxBB'"};
const PalmOption kOptTokensMaxBB{"PMP: Tokens Parition MaxBB", "Missed Special Feature 'PMP: Tokens Parition MaxBB'"};
const PalmOption kOptTokensStart{"PMP: Tokens Parition Physical Block starts",
                                 "Missed PMP: Tokens Parition Physical Block starts'"};
const PalmOption kOptOsImageStart{"PMP: OS Image Parition Physical Block starts",
                                  "Missed PMP: OS Image Parition Physical Block starts'"};

const char* const kBootReserveTooBig = "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock";
const char* const kTokensReserveTooBig = "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock";
const char* const kNoCommonGoodBlock = "Too many BadBlocks ERROR: Please use another chip to load!";
const char* const kTooManyBootCode = "There are too many bad blocks#%d in bootcode partition on DUT%d \n";
const char* const kTooManyTokens = "There are too many bad blocks#%d in tokens partition on DUT%d \n";
const char* const kTooManyOsImage = "There are too many bad blocks#%d in OS image partition on DUT%d \n";
} // namespace

class BBMgr_PalmMP : public BadBlockMgr {
public:
    BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) { dbgprintf("BBMgr_PalmMP: contruct\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_PalmMP>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_PalmMP() override { dbgprintf("BBMgr_PalmMP: dtor\n"); }

private:
    u32 OptionRead(const PalmOption& option) const;
    bool InReserve(u32 logical) const
    {
        return (logical >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB && logical < m_dwTokensPhyStartBlock) ||
               (logical >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB && logical < m_dwOSImagePhyStartBlock);
    }
    u32 PartitionStartOf(u32 logical) const
    {
        if (logical < m_dwTokensPhyStartBlock) {
            return 0;
        }
        return logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock : m_dwOSImagePhyStartBlock;
    }
    // The highest device block that no DUT lists as bad; all ones when there is none.
    u32 TopCommonGoodBlock() const;

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;
    // DUTs failed at the last scan: past the device they translate to no block instead of
    // stopping the job with error 40.
    u8 m_no_room_duts = 0;
};

BB_SCHEME_REGISTER("Palm MultiPartition", kFile, 93, BBMgr_PalmMP::Construct)

u32 BBMgr_PalmMP::OptionRead(const PalmOption& option) const
{
    u32 value = 0;
    if (!m_api_p->SpecialFeatureGet(option.name, &value)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, option.missing);
    }
    return value;
}

// The tokens partition must lie inside the device and before the OS image partition, which may
// not start past the device's end.
void BBMgr_PalmMP::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwBootCodeMaxBB = OptionRead(kOptBootCodeMaxBB);
    m_dwTokensMaxBB = OptionRead(kOptTokensMaxBB);
    m_dwTokensPhyStartBlock = OptionRead(kOptTokensStart);
    m_dwOSImagePhyStartBlock = OptionRead(kOptOsImageStart);
    if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBootReserveTooBig);
    }
    if (m_dwTokensMaxBB >= m_dwOSImagePhyStartBlock - m_dwTokensPhyStartBlock) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kTokensReserveTooBig);
    }
    if (m_dwOSImagePhyStartBlock < m_dwTokensPhyStartBlock || m_dwOSImagePhyStartBlock > m_dev_blocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptOsImageStart.name);
    }
    PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, s64{m_dwTokensPhyStartBlock} - m_dwBootCodeMaxBB,
                                  m_dwBootCodeMaxBB, false);
    PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, s64{m_dwOSImagePhyStartBlock} - m_dwTokensMaxBB,
                                  m_dwTokensMaxBB, false);
    m_api_p->BlockOpMapCommit();
    m_no_room_duts = 0;
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
              static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
              static_cast<int>(m_dwOSImagePhyStartBlock));
}

u32 BBMgr_PalmMP::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

u32 BBMgr_PalmMP::TopCommonGoodBlock() const
{
    for (u32 block = m_dev_blocks; block-- > 0;) {
        bool bad = false;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM && !bad; ++dut) {
            bad = PartitionMapWalk::BlockList::Listed(*this, dut).CountIn(block, block) != 0;
        }
        if (!bad) {
            return block;
        }
    }
    return NO_BLOCK;
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    if (InReserve(logical)) {
        const u32 top = TopCommonGoodBlock();
        if (top == NO_BLOCK || NumBlocksProgGet() > top) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoCommonGoodBlock);
        }
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            physical[dut] = top;
        }
        return;
    }
    SkipTranslateAnyDut(logical, physical, PartitionStartOf(logical), __LINE__, kFile, m_no_room_duts);
}

// One line and one failure per DUT, boot code first: a partition whose bad blocks outgrow its
// reserve, or (for a DUT no check has failed yet) an OS image partition whose last programmed
// block would lie past the device.
bool BBMgr_PalmMP::BadBlocksReadNotify()
{
    m_no_room_duts = 0;
    if (BadBlockListsCheck(true, &m_no_room_duts)) {
        return true;
    }
    bool noSocketLeft = false;
    const u32 programmed = NumBlocksProgGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
        const u32 bootCode = m_dwTokensPhyStartBlock == 0 ? 0 : bad.CountIn(0, m_dwTokensPhyStartBlock - 1);
        const u32 tokens = bad.CountIn(m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock - 1);
        const bool osImageFits = programmed <= m_dwOSImagePhyStartBlock ||
                                 SkipTranslateDut(dut, programmed - 1, m_dwOSImagePhyStartBlock) < m_dev_blocks;
        std::string text;
        if (bootCode > m_dwBootCodeMaxBB) {
            text = TextFormat(kTooManyBootCode, static_cast<int>(bootCode), static_cast<int>(dut));
        } else if (tokens > m_dwTokensMaxBB) {
            text = TextFormat(kTooManyTokens, static_cast<int>(tokens), static_cast<int>(dut));
        } else if (!osImageFits && (m_no_room_duts & (1u << dut)) == 0) {
            const u32 osImage = bad.CountIn(m_dwOSImagePhyStartBlock, m_dev_blocks - 1);
            text = TextFormat(kTooManyOsImage, static_cast<int>(osImage), static_cast<int>(dut));
        }
        if (!text.empty()) {
            m_no_room_duts = static_cast<u8>(m_no_room_duts | (1u << dut));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
    }
    return noSocketLeft;
}
