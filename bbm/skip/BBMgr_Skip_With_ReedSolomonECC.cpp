// "Skip With ReedSolomonECC": "Skip Bad Blocks" with one logical block more. On a socket that
// holds the most bad blocks allowed that last block has no good block left before the device
// end: the socket fails with the too-many-bad-blocks report at power-up and gets no block for
// it, while the other sockets go on.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_With_ReedSolomonECC.cpp";
} // namespace

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Skip_With_ReedSolomonECC>(params);
    }

    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return SkipProgCount() + 1; }
    bool BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start) override;

private:
    u8 m_no_last_block_mask = 0;  // DUTs whose last logical block lies past the device end
};

BB_SCHEME_REGISTER("Skip With ReedSolomonECC", kFile, 242, BBMgr_Skip_With_ReedSolomonECC::Construct)

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify()
{
    u8 failed = 0;
    bool noSocketLeft = BadBlockListsCheck(true, &failed);
    m_no_last_block_mask = 0;
    const u32 last = NumBlocksProgGet() - 1;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (SkipTranslateDut(dut, last, 0) < m_dev_blocks) {
            continue;
        }
        const u8 bit = static_cast<u8>(1u << dut);
        m_no_last_block_mask = static_cast<u8>(m_no_last_block_mask | bit);
        if (!(failed & bit) && DutFail(dut, TooManyBadBlocksText(dut).c_str())) {
            noSocketLeft = true;
        }
    }
    return noSocketLeft;
}

// Skip translation; a DUT failed at power-up for the last block gets no block for it.
void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = SkipTranslateDut(dut, logical, start);
        if (physical[dut] < m_dev_blocks) {
            continue;
        }
        if (!(m_no_last_block_mask & (1u << dut))) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
        physical[dut] = NO_BLOCK;
    }
}
