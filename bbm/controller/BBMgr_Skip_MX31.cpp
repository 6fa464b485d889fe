// "Skip_MX31": skip bad blocks for the image and keep the last four device blocks for the boot
// area of an i.MX31 target. The first eight pages of image block N - 4 hold a DPS descriptor
// area; each socket gets a copy with its own block numbers, bad-block count and first free
// block, and the controller's Hamming codes of the first three pages recomputed, written into
// pages 0 to 7 of its four highest good blocks. The blocks between the image and the boot
// blocks stay free as the bad-block reserve.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "ImxBootArea.h"
#include "ecc/ImxNfcHamming.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MX31.cpp";
const char* const kBadPageSize = "BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n";

// The target's pages: 2048 + 64 bytes, four sectors of 512 data and 16 spare bytes.
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr ImxBootLayout kLayout{8, 16};
// "Bad Block Marker Offset" = 1 moves the mark to this spare word.
constexpr u32 kLargePageMarkOffset = 48;

// The sectors of the first three pages carry the recomputed codes.
constexpr u32 kCodedSectors = 12;
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorDataBytes = 512;
constexpr u32 kDataCodeAt = 6;   // spare bytes 6-8
constexpr u32 kSpareCodeAt = 9;  // spare bytes 9-10
} // namespace

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_boot(kLayout, kFile, api_p)
    {
        m_bb_mark_offset = MarkerOffsetOptionGet(kLargePageMarkOffset, kFile);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MX31>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_boot.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

private:
    static void SectorCodesSet(u8* area);

    ImxBootArea m_boot;
};

BB_SCHEME_REGISTER("Skip_MX31", kFile, 134, BBMgr_Skip_MX31::Construct)

void BBMgr_Skip_MX31::Initialize()
{
    BBMgr_Skip::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        dbgprintf("%s", kBadPageSize);
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    m_boot.MapsTake(*this);
    const u32 imageEnd = ImxBootArea::ImageEnd(*this);
    const u32 bootStart = ImxBootArea::BootStart(*this);
    for (u32 block = 0; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, block < imageEnd || block >= bootStart);
    }
    m_api_p->BlockOpMapCommit();
    m_boot.Load(*this);
}

void BBMgr_Skip_MX31::NewDevicesNotify()
{
    BBMgr_Skip::NewDevicesNotify();
    m_boot.CopiesRefresh();
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify()
{
    if (BBMgr_Skip::BadBlocksReadNotify()) {
        return true;
    }
    m_boot.MapAndPatch(*this, [&](u32, u8* area) { SectorCodesSet(area); });
    return false;
}

void BBMgr_Skip_MX31::SectorCodesSet(u8* area)
{
    for (u32 s = 0; s < kCodedSectors; ++s) {
        const u8* data = area + kSectorBytes * s;
        u8* spare = area + kSectorBytes * s + kSectorDataBytes;
        ByteFields::PutLE24(spare + kDataCodeAt, make_ecc_512byte(data));
        ByteFields::PutLE16(spare + kSpareCodeAt, make_ecc_3byte(spare));
    }
}

void BBMgr_Skip_MX31::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    if (!m_boot.BootPageGet(*this, block, page, mode, data)) {
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    }
}
