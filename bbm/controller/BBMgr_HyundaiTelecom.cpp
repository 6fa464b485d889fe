// "HYUNDAI" (ID 218): the whole device one to one, bad blocks replaced from the RBA just below
// the last two blocks (20 blocks in every 1024, from its top down), and each socket's RBA4LGE
// table page (16-bit fields, least significant byte first) in page 0 of the two table blocks,
// the last two blocks of the device, with the 3-byte Hamming code of its first 512 bytes in the
// spare area. A socket whose replacements run out is failed.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "RbaTables.h"
#include "TextFormat.h"
#include "ecc/HammingEcc.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_HyundaiTelecom.cpp";
const char* const kNoMemory = "No enough memory for the RBA tables";
const char* const kPageTooSmall = "Page too small for the bad block table page";
const char* const kTableBlockBad = "Not enough blocks for bad block table area %d on DUT%d \n";

constexpr u32 kRbaPerKilo = 20;
constexpr u32 kKilo = 1024;
constexpr u32 kTopBlocks = 2;  // the table blocks above the RBA
constexpr u32 kUbaStart = 0;
constexpr u8 kTag[2] = {0x81, 0x7E};
constexpr u32 kCountAt = 2;
constexpr u32 kHeaderBytes = 4;
constexpr u32 kPairBytes = 4;
constexpr u32 kSpareEccAt = 6;
} // namespace

class BBMgrHYUNDAI : public BadBlockMgr {
public:
    BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrHYUNDAI>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrHYUNDAI() override;

private:
    bool MapBlocks();
    // The scheme's own part of a DUT's mapping: its table header and table blocks; true = no
    // socket is left.
    bool DutMapped(u32 dut, const RbaMapping& mapping);
    void MapDebugDump();
    void BMPBufferGenerate();
    void SetSpareAreaValues(u8* page);
    u32 TableCapacity() const { return (m_mainarea_sz_bytes - kHeaderBytes) / kPairBytes; }
    // A physical table block listed bad fails the DUT; true = no socket is left.
    bool TableBlocksCheck(u32 dut);

    u32 m_usRBAStart = 0;
    u32 m_RBABlocks = 0;
    u32 m_UBAStart = 0;
    u32 m_BBTBlock = 0;
    u32 m_BBTDupBlock = 0;
    u32 m_BBTPhyBlock = 0;     // the physical table blocks
    u32 m_BBTDupPhyBlock = 0;
    u32 m_stBadBlkInfo[MAX_SOCKET_NUM] = {};  // the RBA blocks each socket consumed
    RbaSocketTables m_tables;                  // dwBlockMap and m_BBTPage_p of every DUT
};

BB_SCHEME_REGISTER("HYUNDAI", kFile, 218, BBMgrHYUNDAI::Construct)

BBMgrHYUNDAI::~BBMgrHYUNDAI()
{
    m_tables.Release();
}

void BBMgrHYUNDAI::Initialize()
{
    const u32 d = m_dev_blocks;
    const u32 r = d - d / kKilo * kRbaPerKilo;
    m_usRBAStart = r - kTopBlocks;
    m_RBABlocks = d - m_usRBAStart - kTopBlocks;
    m_UBAStart = kUbaStart;
    m_BBTBlock = d - 2;
    m_BBTDupBlock = d - 1;
    // The target's own devices of 1024 and 2048 blocks keep the table on their last two blocks:
    // so does every other size.
    m_BBTPhyBlock = d - 2;
    m_BBTDupPhyBlock = d - 1;
    dbgprintf("%d , %d \n", static_cast<int>(m_BBTBlock), static_cast<int>(m_BBTDupBlock));
    dbgprintf("dwDeviceBlk : %d\n", static_cast<int>(d));
    RbaLayoutCheck(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, kFile);
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes < ECC_SECTOR_BYTES || m_spare_sz_bytes < kSpareEccAt + ECC_CODE_BYTES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageTooSmall);
    }
    m_tables.Take(m_api_p, d, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);

    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_BBTBlock, true);
    dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_BBTBlock));
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_BBTDupBlock, true);
    dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_BBTDupBlock));
    m_api_p->BlockOpMapCommit();
    for (u32 block = m_usRBAStart; block < d - kTopBlocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
}

void BBMgrHYUNDAI::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_tables.Translate(logical, physical);
}

void BBMgrHYUNDAI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (page != 0 || (block != m_BBTBlock && block != m_BBTDupBlock)) {
        return;
    }
    dbgprintf("Map Block = %d\n", static_cast<int>(block));
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_tables.TablePage(dut);
    }
}

bool BBMgrHYUNDAI::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    const bool noSocketLeft = MapBlocks();
    BMPBufferGenerate();
    return noSocketLeft;
}

// Replacements from block D - 3 down to the block above the RBA's start, each bad candidate
// passed over consumed as well.
bool BBMgrHYUNDAI::MapBlocks()
{
    const RbaDutFailFn fail = [this](u32 dut, const char* text) { return IsDutActive(dut) && DutFail(dut, text); };
    const RbaMapRule rule{m_dev_blocks - 3, m_usRBAStart + 1, m_usRBAStart + 1, true, false, m_dev_blocks,
                          TableCapacity()};
    const bool noSocketLeft =
        m_tables.MapAll(*this, {m_usRBAStart, m_RBABlocks, m_UBAStart}, rule, fail,
                        [this](u32 dut, const RbaMapping& mapping) { return DutMapped(dut, mapping); });
    MapDebugDump();
    return noSocketLeft;
}

bool BBMgrHYUNDAI::DutMapped(u32 dut, const RbaMapping& mapping)
{
    m_stBadBlkInfo[dut] = mapping.count;
    dbgprintf("dwBadBlkCnt : %4X \n", mapping.count);
    dbgprintf("fill a dwBlockMap End\n");
    m_tables.BlockMap(dut)[m_BBTBlock] = m_BBTPhyBlock;
    m_tables.BlockMap(dut)[m_BBTDupBlock] = m_BBTDupPhyBlock;
    return TableBlocksCheck(dut);
}

bool BBMgrHYUNDAI::TableBlocksCheck(u32 dut)
{
    bool noSocketLeft = false;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const u32 bad = m_bad_blk_list[dut][k].bad_blk;
        if ((bad == m_BBTPhyBlock || bad == m_BBTDupPhyBlock) && IsDutActive(dut)) {
            const std::string text =
                TextFormat(kTableBlockBad, static_cast<int>(bad), static_cast<int>(SocketNumChange(dut + 1)));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

void BBMgrHYUNDAI::MapDebugDump()
{
    dbgprintf("============Bad Block ReAlocate Debug Log============\n");
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        dbgprintf("SOCKET = %d\n", static_cast<int>(SocketNumChange(dut + 1)));
        for (u32 block = 0; block < m_dev_blocks; ++block) {
            const u32 physical = m_tables.BlockMap(dut)[block];
            if (physical != block) {
                dbgprintf("Skt#%d: Rererved alloc Blk#%d to Blk#%d\n", static_cast<int>(SocketNumChange(dut + 1)),
                          static_cast<int>(block), static_cast<int>(physical));
            }
        }
    }
}

void BBMgrHYUNDAI::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* page = m_tables.TablePage(dut);
        std::memset(page, 0xFF, m_mainarea_sz_bytes);
        std::memcpy(page, kTag, sizeof kTag);
        ByteFields::PutLE16(page + kCountAt, m_stBadBlkInfo[dut]);
        u32 at = kHeaderBytes;
        for (u32 k = 0; k < m_bad_blk_listed[dut] && at + kPairBytes <= m_mainarea_sz_bytes; ++k) {
            const BadBlkTable& entry = m_bad_blk_list[dut][k];
            if (entry.bad_blk < m_BBTBlock) {
                ByteFields::PutLE16(page + at, entry.bad_blk);
                ByteFields::PutLE16(page + at + 2, entry.replace_blk);
                at += kPairBytes;
            }
        }
        SetSpareAreaValues(page);
    }
}

void BBMgrHYUNDAI::SetSpareAreaValues(u8* page)
{
    u8* spare = page + m_mainarea_sz_bytes;
    std::memset(spare, 0xFF, m_spare_sz_bytes);
    EccGen_S(page, spare + kSpareEccAt);
}
