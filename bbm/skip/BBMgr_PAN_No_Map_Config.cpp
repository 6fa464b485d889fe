// "PAN No Map Config style": boot-area replacement; a socket fails when more bad blocks lie
// inside the boot area than "# of Allowable Bad Blocks in Boot Area" allows (default: the
// reserve).
#include "BBMgr_PAN_BootArea.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_PAN_No_Map_Config.cpp";
const char* const kOptBootBadAllowed = "# of Allowable Bad Blocks in Boot Area";
} // namespace

class BBMgrPAN_No_Map_Config : public BBMgrPAN_BootArea {
public:
    BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS)
        : BBMgrPAN_BootArea(kFile, BB_SCHEME_CTOR_ARGS), m_boot_bad_allowed(m_boot_reserve_blocks)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgrPAN_No_Map_Config>(params);
    }

    void Initialize() override;
    ~BBMgrPAN_No_Map_Config() override { dbgprintf("BBMgrPAN_No_Map_Config: dtor\n"); }

protected:
    std::string BootLimitBroken(u32 dut) const override;

private:
    u32 m_boot_bad_allowed;
};

BB_SCHEME_REGISTER("PAN No Map Config style", kFile, 169, BBMgrPAN_No_Map_Config::Construct)

void BBMgrPAN_No_Map_Config::Initialize()
{
    BBMgrPAN_BootArea::Initialize();
    u32 allowed = 0;
    if (m_api_p->SpecialFeatureGet(kOptBootBadAllowed, &allowed)) {
        m_boot_bad_allowed = allowed;
    }
}

std::string BBMgrPAN_No_Map_Config::BootLimitBroken(u32 dut) const
{
    return BootAreaBadCount(dut) > m_boot_bad_allowed ? BootAreaTooManyText(dut) : std::string();
}
