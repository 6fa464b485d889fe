// "Skip bad blocks MLC3": skip layout; in a program job every page whose image bytes (main and
// spare) are all 0xFF is left without data, so it stays erased. Verify and read-verify jobs hand
// every page out, so blank pages are compared with the erased device.
#include "BBMgr_SkipLayout.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

#include <cstring>
#include <memory>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MLC3.cpp";
constexpr u8 kErased = 0xFF;
} // namespace

class BBMgr_Skip_MLC3 : public BBMgr_SkipLayout {
public:
    BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC3>(params); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    ~BBMgr_Skip_MLC3() override;

private:
    bool IsProgramJob() const;

    std::unique_ptr<u8[]> m_blank_page_p;  // one erased page to compare image pages with
};

BB_SCHEME_REGISTER("Skip bad blocks MLC3", kFile, 139, BBMgr_Skip_MLC3::Construct)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS), m_blank_page_p(new u8[m_page_sz_bytes])
{
    std::memset(m_blank_page_p.get(), kErased, m_page_sz_bytes);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    m_blank_page_p.reset();
    dbgprintf("BBMgr_Skip_MLC3: dtor\n");
}

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    PageDataGetBase(block, page, mode, data, image);
    if (IsProgramJob() && std::memcmp(data[0], m_blank_page_p.get(), m_page_sz_bytes) == 0) {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = nullptr;
        }
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }
}

bool BBMgr_Skip_MLC3::IsProgramJob() const
{
    const u32* job = m_api_p->JobInfoGet();
    return job != nullptr && job[0] == AlgorithmTypes::JOB_OP_PROGRAM;
}
