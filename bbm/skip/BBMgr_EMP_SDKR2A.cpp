// "EMP File System for SDKR2A": skip translation, a fixed special mark table testing the low
// byte of spare words 0, 1 and 5, and the target's boot blocks 0 and 1 that must be good.
#include "BBSchemeRegistration.h"
#include "BBMgr_SkipLayout.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>

namespace {
constexpr const char* kFile = "..\\BBMgr_EMP_SDKR2A.cpp";
using namespace SpecialBBmark;
// 18 bytes taken for the seven codes, as the target's tools did.
constexpr u32 kTableEntries = 9;
constexpr u16 kMarkCodes[] = {CODE_LOW_AND, CODE_LOW_AND, CODE_SKIP, CODE_SKIP, CODE_SKIP, CODE_LOW_AND, CODE_END};
const char* const kWidthUnsupportedTabs = "device\tdata width specified niether 16\tnor\t8!?";

// The blocks the target's file system needs good, with the line each one posts when bad.
struct BootBlock {
    u32 block;
    const char* message;
};
constexpr BootBlock kBootBlocks[] = {{0, "\tMBBS block of DUT%d\tis bad\n"}, {1, "\tIFBS block of DUT%d\tis bad\n"}};
} // namespace

class BBMgr_EMP_SDKR2A : public BBMgr_SkipLayout {
public:
    BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_EMP_SDKR2A>(params); }

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_EMP_SDKR2A() override;

private:
    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("EMP File System for SDKR2A", kFile, 146, BBMgr_EMP_SDKR2A::Construct)

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A()
{
    dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
    TableRelease(m_api_p, m_special_bbmark_p);
}

void BBMgr_EMP_SDKR2A::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_special_bbmark_p != nullptr) {
        return;
    }
    if (!WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kWidthUnsupportedTabs);
    }
    m_special_bbmark_p = TableRequire(m_api_p, kTableEntries, __LINE__, kFile);
    std::copy(std::begin(kMarkCodes), std::end(kMarkCodes), m_special_bbmark_p);
}

// After the base checks, every listed boot block fails its DUT (data word 0); a bad block 0 is
// so reported twice.
bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            for (const BootBlock& boot : kBootBlocks) {
                if (m_bad_blk_list[dut][k].bad_blk != boot.block) {
                    continue;
                }
                m_api_p->EventLogPost(TextFormat(boot.message, static_cast<int>(dut + 1)).c_str());
                noSocketLeft |= m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 0) == 0;
            }
        }
    }
    return noSocketLeft;
}
