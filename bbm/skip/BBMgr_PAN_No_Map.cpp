// "PAN No Map style": boot-area replacement; a socket fails when its bad-block list (whole
// device) holds more blocks than the reserve.
#include "BBMgr_PAN_BootArea.h"
#include "BBSchemeRegistration.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_PAN_No_Map.cpp";
} // namespace

class BBMgrPAN_No_Map : public BBMgrPAN_BootArea {
public:
    BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS) : BBMgrPAN_BootArea(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrPAN_No_Map>(params); }

    ~BBMgrPAN_No_Map() override { dbgprintf("BBMgrPAN_No_Map: dtor\n"); }

protected:
    std::string BootLimitBroken(u32 dut) const override;
};

BB_SCHEME_REGISTER("PAN No Map style", kFile, 127, BBMgrPAN_No_Map::Construct)

std::string BBMgrPAN_No_Map::BootLimitBroken(u32 dut) const
{
    if (m_bad_blk_listed[dut] <= m_boot_reserve_blocks) {
        return {};
    }
    return TextFormat("Too many bad blocks in SKT%d (%d bad blks)", static_cast<int>(SocketNumChange(dut + 1)),
                      static_cast<int>(m_bad_blk_listed[dut]));
}
