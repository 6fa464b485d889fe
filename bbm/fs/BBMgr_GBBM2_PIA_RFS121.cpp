// "Samsung GBBM2.2 For PIA File": the user block area of a GBBM2.2 target laid onto the device
// with every bad block replaced by a good block of the reserved block area at the device end, and
// per socket six PCB blocks programmed past the user data, four from the RBA start upward and two
// from the device end downward: the third upward block carries the unlocked PCB page and the map
// of the unlocked area, the first downward one the locked PCB page, the partition info page of the
// partition options and the map of the locked area. Each large page image's spare holds the code
// of its first sector; verify and read cover the PCB blocks.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "XsrPartitionList.h"
#include "XsrPcbTables.h"
#include "ecc/HammingEcc.h"
#include "platform/Ose.h"

#include <bitset>
#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2_PIA_RFS121.cpp";

// Logical blocks past the data blocks: two RBA heads, the UPCB block, a blank upward block, the
// LPCB block and a blank downward block.
constexpr xsr::PcbRole kRoles[] = {xsr::PcbRole::GANG_BLANK, xsr::PcbRole::GANG_BLANK, xsr::PcbRole::UNLOCKED,
                                   xsr::PcbRole::BLANK,      xsr::PcbRole::LOCKED,     xsr::PcbRole::BLANK};
// The unlocked PCB page names the fourth upward block, the locked one the first downward block.
constexpr u32 kUnlockedNames = 3;
constexpr u32 kLockedNames = 0;
constexpr u32 kLargestComposedWords = 2048;
const xsr::Format kFormat{kFile,
                          {2, 4, 0},
                          kUnlockedNames,
                          kLockedNames,
                          gbbm::kXsrPartitionPage,
                          gbbm::kMapHeader,
                          false,
                          true,
                          kLargestComposedWords,
                          kRoles};

// Large page spare: the code of the first sector behind the fixed bytes.
constexpr u32 kSpareEccAt = 8;
constexpr u32 kEccBytes = 4;
// The parity byte of the code: bits 7 and 5 set, bits 6 and 4 the complemented overall parity.
constexpr u8 kEvenParityByte = 0xF0;
constexpr u8 kOddParityByte = 0xA0;
constexpr u32 kSpecialBlocks = 5;
const char* const kNotSpecialBlock = "Not a special block.";
} // namespace

class BBMgr_GBBM2_PIA_RFS121 : public BadBlockMgr {
public:
    BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_GBBM2_PIA_RFS121>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_tables.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    u32 NumBlocksReadGet() override { return m_tables.ProgBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_tables.PageDataGet(block, page, mode, data, image);
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_GBBM2_PIA_RFS121() override { dbgprintf("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }

    // True when a socket failure left no socket.
    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

private:
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block);
    // EccGen3 of 512 bytes, complemented, and the parity byte of their one bits.
    static void GetECC(const u8* sector, u8* ecc);
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    XsrPartitionList m_partitions;
    xsr::PcbTables m_tables;
};

BB_SCHEME_REGISTER("Samsung GBBM2.2 For PIA File", kFile, 77, BBMgr_GBBM2_PIA_RFS121::Construct)

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_partitions(*this, kFile, XsrPartitionList::CountRule::FILLED_PLUS_ONE, false),
      m_tables(*this, kFormat,
               [this](u8* page, u8* spare, u32 kind) { SetSpareAreaValuesLargeDW(page, spare, kind); })
{
    dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::Initialize()
{
    m_partitions.Read();
    m_tables.AreasInitialize();
    // The six blocks from the RBA start: the PCB blocks' logical numbers when the UBA starts at
    // block 0 and the image has the device's size.
    const u32 rbaStart = m_tables.Areas().rbaStart;
    for (u32 block = rbaStart; block < rbaStart + m_tables.PcbBlocks(); ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        m_api_p->BlockOpMapSet(MAP_ERASE, block, true);
    }
    m_api_p->BlockOpMapCommit();
}

bool BBMgr_GBBM2_PIA_RFS121::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    return PCBBufferGenerate();
}

bool BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate()
{
    return m_tables.BufferGenerate(m_partitions, [this] { return CalculateReplacementBlks(); }, DutFailer());
}

bool BBMgr_GBBM2_PIA_RFS121::CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()); }

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block)
{
    if (special_block >= kSpecialBlocks) {
        dbgprintf("special_block = %d\n", static_cast<int>(special_block));
        m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, kFile, kNotSpecialBlock);
    }
    gbbm::LargePageSpareWrite(spare);
    GetECC(page, spare + kSpareEccAt);
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(const u8* sector, u8* ecc)
{
    EccGen3(sector, true);
    std::memcpy(ecc, ecc_gen, ECC_CODE_BYTES);
    u32 ones = 0;
    for (u32 k = 0; k < ECC_SECTOR_BYTES; ++k) {
        ones += static_cast<u32>(std::bitset<8>(sector[k]).count());
    }
    ecc[kEccBytes - 1] = (ones & 1u) != 0 ? kOddParityByte : kEvenParityByte;
}
