// "BBM ICERA": header copy blocks with a header page and a bad-block bitmap page each, a boot
// code area of several copies and up to five file-system partitions, bad blocks skipped inside
// each area; the header copy pages carry the 16-bit chunk code, and the bitmap pages are read
// back from formatted devices as the bad-block detection.
#include "BBSchemeRegistration.h"
#include "IceraBootLayout.h"
#include "ecc/IceraEcc.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ICERA.cpp";
const char* const kMismatch = "BB_TableAnalyzeResult ECC mismatch!\n";
} // namespace

class BBMgr_ICERA : public BadBlockMgr {
public:
    BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_layout(*this, "BBMgr_ICERA", kFile, false) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ICERA>(params); }

    ICERA_LAYOUT_OVERRIDES
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_layout.PageDataGet(block, page, mode, data, image, [](u8* copy) { IceraPageCodeWrite(copy); });
    }
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override
    {
        return m_layout.TableAnalyzeResult(index, data,
                                           [this](int at, u32 dut, u8* page) { return PageCodeVerify(at, dut, page); });
    }
    ~BBMgr_ICERA() override
    {
        dbgprintf("BBMgr_ICERA: dtor\n");
        m_layout.Release();
    }

private:
    // The chunk codes of a page read back, checked in device order.
    bool PageCodeVerify(int index, u32 dut, u8* page)
    {
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
        IceraCodeMismatch mismatch{};
        if (IceraPageCodeCheck(page, mismatch)) {
            return true;
        }
        dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
        dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", static_cast<int>(dut),
                  static_cast<unsigned>(mismatch.chunk), static_cast<int>(IceraChunkCodeAt(mismatch.chunk)),
                  static_cast<int>(mismatch.chunk * ICERA_CHUNK_BYTES));
        dbgprintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(mismatch.computed),
                  static_cast<unsigned>(mismatch.stored));
        m_api_p->EventLogPost(kMismatch);
        return false;
    }

    IceraBootLayout m_layout;
};

BB_SCHEME_REGISTER("BBM ICERA", kFile, 152, BBMgr_ICERA::Construct)
