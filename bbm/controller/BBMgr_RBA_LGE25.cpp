// "RBALGE25" (ID 275): a replacement scheme whose layout is fixed in block numbers: image blocks
// 0 to 1975 keep their numbers, blocks 1976 to 1983 are the table area, and the RBA from block
// 1984 to the device end replaces the bad blocks of the user area from the top down. Each socket's
// RBA4LGE table page (32-bit words, most significant byte first) goes to page 0 of a table block
// and of its duplicate, as logical blocks 1976 and 1977; every page the scheme builds carries the
// BCH-4 spare code of each 512-byte sector.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "HostBuffer.h"
#include "RbaTables.h"
#include "ecc/BrcmBch4.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_LGE25.cpp";
const char* const kNoMemory = "No enough memory for the RBA tables";
const char* const kSectorsRefused = "Main area not a whole number of 512-byte sectors for the spare ECC";
const char* const kNoTablePair = ".";

constexpr u32 kRbaStart = 1984;
constexpr u32 kUbaStart = 0;
constexpr u32 kUserBlocks = 1976;
constexpr u32 kTableAreaLast = kRbaStart - 1;  // 1983
constexpr u32 kMagic = 0x8192A5A7u;
// Table page: the three header words, then a (bad block, replacement) pair per entry.
constexpr u32 kHeaderBytes = 12;
constexpr u32 kPairBytes = 8;
} // namespace

class BBMgrRBALGE25 : public BadBlockMgr {
public:
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBALGE25>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_UserBlocks + 2; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrRBALGE25() override;

private:
    // Replacements, table header, block map and table blocks of every DUT; true = no socket left.
    bool MapBlocks();
    // The scheme's own part of a DUT's mapping: its table header and table blocks; true = no
    // socket is left.
    bool DutMapped(u32 dut, const RbaMapping& mapping);
    void TableBlocksPlace(u32 dut);
    void BMPBufferGenerate();
    void SetSpareAreaValues(u8* page);
    u32 TableCapacity() const { return (m_mainarea_sz_bytes - kHeaderBytes) / kPairBytes; }

    u32 m_usRBAStart = 0;
    u32 m_RBABlocks = 0;
    u32 m_UBAStart = 0;
    u32 m_UserBlocks = 0;
    u32 m_BBTBlock = 0;
    u32 m_BBTDupBlock = 0;
    RbaBadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    RbaSocketTables m_tables;  // dwBlockMap and m_BBTPage_p of every DUT
    HostBuffer m_FillPage_p;
};

BB_SCHEME_REGISTER("RBALGE25", kFile, 275, BBMgrRBALGE25::Construct)

BBMgrRBALGE25::~BBMgrRBALGE25()
{
    dbgprintf("BBMgrRBALGE25: dtor\n");
    m_tables.Release();
    m_FillPage_p.Release();
}

void BBMgrRBALGE25::Initialize()
{
    m_UBAStart = kUbaStart;
    m_usRBAStart = kRbaStart;
    m_RBABlocks = m_dev_blocks - kRbaStart;
    m_UserBlocks = kUserBlocks;
    m_BBTBlock = kUserBlocks;
    m_BBTDupBlock = kUserBlocks + 1;
    RbaLayoutCheck(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, kFile);
    BadBlockMgr::Initialize();

    m_tables.Take(m_api_p, m_dev_blocks, m_page_sz_bytes, 0x00, __LINE__, kFile, kNoMemory);
    m_FillPage_p.Take(m_api_p, m_page_sz_bytes, 0x00, __LINE__, kFile, kNoMemory);
    std::memset(m_FillPage_p.Get() + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    SetSpareAreaValues(m_FillPage_p.Get());

    for (u32 block = m_BBTBlock; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_BBTBlock, true);
    dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_BBTBlock));
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_BBTDupBlock, true);
    dbgprintf("%d devices set enabled for BBT duplicate program\n", static_cast<int>(m_BBTDupBlock));
    m_api_p->BlockOpMapCommit();
}

void BBMgrRBALGE25::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    dbgprintf("BlockNumTranslate %d\n", static_cast<int>(logical));
    m_tables.Translate(logical, physical);
}

void BBMgrRBALGE25::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != m_BBTBlock && block != m_BBTDupBlock) {
        return;
    }
    mode = page == 0 ? DATA_MODE_PER_DUT : DATA_MODE_GANG;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page == 0 ? m_tables.TablePage(dut) : m_FillPage_p.Get();
    }
}

bool BBMgrRBALGE25::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    const bool noSocketLeft = MapBlocks();
    BMPBufferGenerate();
    return noSocketLeft;
}

bool BBMgrRBALGE25::MapBlocks()
{
    const RbaDutFailFn fail = [this](u32 dut, const char* text) { return IsDutActive(dut) && DutFail(dut, text); };
    const RbaMapRule rule{m_dev_blocks - 1, m_usRBAStart, m_usRBAStart, false, true, m_usRBAStart, TableCapacity()};
    return m_tables.MapAll(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, rule, fail,
                           [this](u32 dut, const RbaMapping& mapping) { return DutMapped(dut, mapping); });
}

bool BBMgrRBALGE25::DutMapped(u32 dut, const RbaMapping& mapping)
{
    RbaBadBlkInfo& info = m_stBadBlkInfo[dut];
    info.dwMagic = kMagic;
    info.dwBadBlkCnt = RbaEntriesBelow(m_bad_blk_list[dut], m_bad_blk_listed[dut], m_BBTBlock) + mapping.count;
    info.dwReDirectBlkIdx = mapping.nextCandidate;
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", info.dwBadBlkCnt, info.dwBadBlkCnt);
    dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", info.dwReDirectBlkIdx, info.dwReDirectBlkIdx);
    TableBlocksPlace(dut);
    return false;
}

// The primary table block is the lowest good block of the table area but its last, the duplicate
// the highest good block above the primary.
void BBMgrRBALGE25::TableBlocksPlace(u32 dut)
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    auto good = [&](u32 block) {
        for (u32 k = 0; k < listed; ++k) {
            if (list[k].bad_blk == block) {
                return false;
            }
        }
        return true;
    };
    u32 primary = m_BBTBlock;
    while (primary < kTableAreaLast && !good(primary)) {
        ++primary;
    }
    u32 duplicate = kTableAreaLast;
    while (duplicate > primary && !good(duplicate)) {
        --duplicate;
    }
    if ((primary >= kTableAreaLast || duplicate <= primary) && IsDutActive(dut)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoTablePair);
    }
    m_tables.BlockMap(dut)[m_BBTBlock] = primary;
    m_tables.BlockMap(dut)[m_BBTDupBlock] = duplicate;
    dbgprintf("%d ==> %d\n", static_cast<int>(m_BBTBlock), static_cast<int>(primary));
    dbgprintf("%d ==> %d\n", static_cast<int>(m_BBTDupBlock), static_cast<int>(duplicate));
    dbgprintf("fill a dwBlockMap End\n");
}

void BBMgrRBALGE25::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* page = m_tables.TablePage(dut);
        std::memset(page, 0x00, m_mainarea_sz_bytes);
        const RbaBadBlkInfo& info = m_stBadBlkInfo[dut];
        ByteFields::PutBE32(page, info.dwMagic);
        ByteFields::PutBE32(page + 4, info.dwBadBlkCnt);
        ByteFields::PutBE32(page + 8, info.dwReDirectBlkIdx);
        u32 at = kHeaderBytes;
        for (u32 k = 0; k < m_bad_blk_listed[dut] && at + kPairBytes <= m_mainarea_sz_bytes; ++k) {
            const BadBlkTable& entry = m_bad_blk_list[dut][k];
            if (entry.bad_blk < m_usRBAStart) {
                ByteFields::PutBE32(page + at, entry.bad_blk);
                ByteFields::PutBE32(page + at + 4, entry.replace_blk);
                at += kPairBytes;
            }
        }
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        SetSpareAreaValues(page);
    }
}

void BBMgrRBALGE25::SetSpareAreaValues(u8* page)
{
    if (!::SetSpareAreaValues(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kSectorsRefused);
    }
}
