// "Skip with Check image ECC": "Skip Bad Blocks", except that logical block 0 always lies at
// physical block 0, bad or not, and a bad block 0 does not fail the socket. The other logical
// blocks still step over a bad block 0. Erase goes through the scheme's blocks.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_with_Check_image_ECC.cpp";
} // namespace

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Skip_with_Check_image_ECC>(params);
    }

    using BBMgr_Skip::BlockNumTranslate;
    bool BadBlocksReadNotify() override { return BadBlockListsCheck(false, nullptr); }
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_Skip_with_Check_image_ECC() override { dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start) override;
};

BB_SCHEME_REGISTER("Skip with Check image ECC", kFile, 254, BBMgr_Skip_with_Check_image_ECC::Construct)

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    if (logical != 0) {
        BBMgr_Skip::BlockNumTranslate(logical, physical, start);
        return;
    }
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = 0;
    }
}
