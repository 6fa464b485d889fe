#include "BBMgr_Skip.h"

#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip.cpp";
} // namespace

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip>(params); }

BB_SCHEME_REGISTER("Skip Bad Blocks", kFile, 1, BBMgr_Skip::Construct)

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    SkipTranslateAnyDut(logical, physical, start, __LINE__, kFile);
}

bool BBMgr_Skip::DutsWithoutRoomFail(u32 lastValue, u32 limit, u8& noRoomDuts)
{
    bool noSocketLeft = false;
    noRoomDuts = 0;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (SkipTranslateDut(dut, lastValue, 0) < limit) {
            continue;
        }
        noRoomDuts |= static_cast<u8>(1u << dut);
        if (IsDutActive(dut)) {
            noSocketLeft = DutFailTooManyBadBlocks(dut) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

u32 BBMgr_Skip::NumBlocksProgGet() { return SkipProgCount(); }

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
