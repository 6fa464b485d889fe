// "RBALGE14" (ID 277): the twin of "RBALGE25" for targets that keep the table in physical block
// 0: image blocks go to blocks 1 to 959 (logical 0 to 958, a bad one replaced from the top of the
// RBA at block 960 down), and logical block 959 is the table block, on physical block 0 of every
// socket. The table (32-bit words, least significant byte first) and the filler pages are laid
// out as four 528-byte sectors, 512 data bytes and a 16-byte spare slice each, protected by the
// table target's Reed-Solomon code.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "HostBuffer.h"
#include "RbaTables.h"
#include "SpecialBBmark.h"
#include "ecc/RbaSectorRs.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_LGE14.cpp";
const char* const kNoMemory = "No enough memory for the RBA tables";
const char* const kNoFillerMemory = "No enough space for malloc m_PBankpage.";
const char* const kPageTooSmall = "Page smaller than the four 528-byte table sectors";

constexpr u32 kRbaStart = 960;
constexpr u32 kUbaStart = 1;
constexpr u32 kUserBlocks = 959;
constexpr u32 kTablePhysical = 0;
constexpr u32 kMagic = 0x8192A5A6u;
constexpr u32 kHeaderBytes = 12;
constexpr u32 kPairBytes = 8;

// Sector s of a generated page: bytes 528s to 528s + 527, the data first; spare bytes 0-5 free
// (0xFF), 6-15 the parity.
constexpr u32 kSectors = 4;
constexpr u32 kSectorDataBytes = 512;
constexpr u32 kSectorSpareBytes = 16;
constexpr u32 kTableBytes = kSectors * kSectorDataBytes;
constexpr u32 kTableCapacity = (kTableBytes - kHeaderBytes) / kPairBytes;  // 254
static_assert(kSectorDataBytes + kSectorSpareBytes == RBA_RS_SECTOR_BYTES);
} // namespace

class BBMgrRBALGE14 : public BadBlockMgr {
public:
    BBMgrRBALGE14(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBALGE14>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_UserBlocks + 1; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrRBALGE14() override;

private:
    bool MapBlocks();
    // The scheme's own part of a DUT's mapping: its table header and table blocks; true = no
    // socket is left.
    bool DutMapped(u32 dut, const RbaMapping& mapping);
    void BMPBufferGenerate();

    u32 m_usRBAStart = 0;
    u32 m_RBABlocks = 0;
    u32 m_UBAStart = 0;
    u32 m_UserBlocks = 0;
    u32 m_BBTBlock = 0;
    RbaBadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    RbaSocketTables m_tables;  // dwBlockMap and m_BBTPage_p of every DUT
    HostBuffer m_PBankpage;
};

BB_SCHEME_REGISTER("RBALGE14", kFile, 277, BBMgrRBALGE14::Construct)

namespace {
// Every sector's data bytes 0x00 and spare bytes 0xFF.
void SectorsClear(u8* page)
{
    for (u32 s = 0; s < kSectors; ++s) {
        u8* sector = page + RBA_RS_SECTOR_BYTES * s;
        std::memset(sector, 0x00, kSectorDataBytes);
        std::memset(sector + kSectorDataBytes, 0xFF, kSectorSpareBytes);
    }
}

void SectorsEncode(u8* page)
{
    for (u32 s = 0; s < kSectors; ++s) {
        u8* sector = page + RBA_RS_SECTOR_BYTES * s;
        Calculate_ECC(sector, sector + RBA_RS_MESSAGE_BYTES);
    }
}

// Table byte t lies in the data bytes of sector t / 512.
void TableWordPut(u8* page, u32 at, u32 value)
{
    u8 word[4];
    ByteFields::PutLE32(word, value);
    for (u32 k = 0; k < sizeof word; ++k) {
        const u32 t = at + k;
        page[RBA_RS_SECTOR_BYTES * (t / kSectorDataBytes) + t % kSectorDataBytes] = word[k];
    }
}
} // namespace

BBMgrRBALGE14::~BBMgrRBALGE14()
{
    dbgprintf("BBMgrRBALGE14: dtor\n");
    m_tables.Release();
    m_PBankpage.Release();
}

void BBMgrRBALGE14::Initialize()
{
    m_UBAStart = kUbaStart;
    m_usRBAStart = kRbaStart;
    m_RBABlocks = m_dev_blocks - kRbaStart;
    m_UserBlocks = kUserBlocks;
    m_BBTBlock = kUserBlocks;
    RbaLayoutCheck(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, kFile);
    BadBlockMgr::Initialize();
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
    }
    if (m_page_sz_bytes < kSectors * RBA_RS_SECTOR_BYTES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageTooSmall);
    }

    m_tables.Take(m_api_p, m_dev_blocks, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_PBankpage.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoFillerMemory);
    SectorsClear(m_PBankpage.Get());
    SectorsEncode(m_PBankpage.Get());

    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_BBTBlock, true);
    dbgprintf("%d devices set enabled for BBT program", static_cast<int>(m_BBTBlock));
    m_api_p->BlockOpMapCommit();
    for (u32 block = m_usRBAStart; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
}

// Every logical block through the block map, logical 0 too (to physical 1): physical block 0
// holds the table alone.
void BBMgrRBALGE14::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_tables.Translate(logical, physical);
}

void BBMgrRBALGE14::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != m_BBTBlock) {
        return;
    }
    dbgprintf("Map Block = %d\n", static_cast<int>(block));
    mode = page == 0 ? DATA_MODE_PER_DUT : DATA_MODE_GANG;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page == 0 ? m_tables.TablePage(dut) : m_PBankpage.Get();
    }
}

// The list checks without the block-0 rule (the mapping has its own); a DUT whose block 0 is bad
// is failed there.
bool BBMgrRBALGE14::BadBlocksReadNotify()
{
    if (BadBlockListsCheck(false, nullptr)) {
        return true;
    }
    const bool noSocketLeft = MapBlocks();
    BMPBufferGenerate();
    return noSocketLeft;
}

bool BBMgrRBALGE14::MapBlocks()
{
    const RbaDutFailFn fail = [this](u32 dut, const char* text) { return IsDutActive(dut) && DutFail(dut, text); };
    const RbaMapRule rule{m_dev_blocks - 1, m_usRBAStart, m_usRBAStart, false, true, m_usRBAStart, kTableCapacity};
    return m_tables.MapAll(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, rule, fail,
                           [this](u32 dut, const RbaMapping& mapping) { return DutMapped(dut, mapping); });
}

bool BBMgrRBALGE14::DutMapped(u32 dut, const RbaMapping& mapping)
{
    RbaBadBlkInfo& info = m_stBadBlkInfo[dut];
    info.dwMagic = kMagic;
    info.dwBadBlkCnt = mapping.entries + mapping.count;
    info.dwReDirectBlkIdx = mapping.nextCandidate;
    m_tables.BlockMap(dut)[m_BBTBlock] = kTablePhysical;
    return false;
}

void BBMgrRBALGE14::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* page = m_tables.TablePage(dut);
        SectorsClear(page);
        const RbaBadBlkInfo& info = m_stBadBlkInfo[dut];
        TableWordPut(page, 0, info.dwMagic);
        TableWordPut(page, 4, info.dwBadBlkCnt);
        TableWordPut(page, 8, info.dwReDirectBlkIdx);
        u32 at = kHeaderBytes;
        for (u32 k = 0; k < m_bad_blk_listed[dut] && at + kPairBytes <= kTableBytes; ++k) {
            const BadBlkTable& entry = m_bad_blk_list[dut][k];
            if (entry.bad_blk < m_usRBAStart) {
                TableWordPut(page, at, entry.bad_blk);
                TableWordPut(page, at + 4, entry.replace_blk);
                at += kPairBytes;
            }
        }
        SectorsEncode(page);
    }
}
