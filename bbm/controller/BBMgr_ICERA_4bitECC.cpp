// "BBM ICERA 4bit ECC": the ICERA layout for boot code that protects the header copy pages with
// a 52-bit cyclic code per chunk, and whose header also names the last block of boot copy 3.
#include "BBSchemeRegistration.h"
#include "HostScratch.h"
#include "IceraBootLayout.h"
#include "ecc/IceraEcc.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_ICERA_4bitECC.cpp";
const char* const kMismatch = "BB_TableAnalyzeResult ECC mismatch!\n";
const char* const kNoScratch = "No enough memory for the spare area copy";
} // namespace

class BBMgr_ICERA_4bitECC : public BadBlockMgr {
public:
    BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_layout(*this, "BBMgr_ICERA_4bitECC", kFile, true)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ICERA_4bitECC>(params); }

    ICERA_LAYOUT_OVERRIDES
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_layout.PageDataGet(block, page, mode, data, image, [](u8* copy) { Icera4bitPageParityWrite(copy); });
    }
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override
    {
        if (!m_layout.IsTablePage(index)) {
            return 0;
        }
        HostScratch spare(m_api_p, m_spare_sz_bytes, __LINE__, kFile, kNoScratch);
        return m_layout.TableAnalyzeResult(index, data,
                                           [&](int, u32, u8* page) { return ParityVerify(page, spare.Get()); });
    }
    ~BBMgr_ICERA_4bitECC() override
    {
        dbgprintf("BBMgr_ICERA_4bitECC: dtor\n");
        m_layout.Release();
    }

    // The four parity fields of a page buffer, worked out in device order.
    void Calculate4bitECC(u8* page)
    {
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
        Icera4bitPageParityWrite(page);
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
    }

private:
    // A page read back passes when working its parity out again leaves the spare area as read.
    bool ParityVerify(u8* page, u8* saved)
    {
        u8* spare = page + m_mainarea_sz_bytes;
        std::memcpy(saved, spare, m_spare_sz_bytes);
        Calculate4bitECC(page);
        if (std::memcmp(saved, spare, m_spare_sz_bytes) == 0) {
            return true;
        }
        m_api_p->EventLogPost(kMismatch);
        return false;
    }

    IceraBootLayout m_layout;
};

BB_SCHEME_REGISTER("BBM ICERA 4bit ECC", kFile, 240, BBMgr_ICERA_4bitECC::Construct)
