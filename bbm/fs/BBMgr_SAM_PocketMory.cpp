// "Samsung PocketMory Filesystem": the device in one, two or four banks of seven partitions each
// (options). Per socket and bank the scheme builds the virtual-flash-layer context (VFL context:
// the reserved partition's bad-block list, a block bitmap and the flags of the context area) and
// writes it as page 0 of the bank's fifth partition; the image's blocks go through a per-socket
// block map that steps over bad blocks of the TOC and mapped partitions and replaces bad blocks
// of partitions 4 and 7 from the reserved partition 6. Its generated pages carry the PocketMory
// spare with the 7-byte code, in the buffer's own byte order on either bus.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "TextFormat.h"
#include "ecc/PocketMoryEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_SAM_PocketMory.cpp";

constexpr u32 kPartitions = 7;
// Partition numbers as the options count them.
constexpr u32 P2 = 2, P3 = 3, P4 = 4, P5 = 5, P6 = 6, P7 = 7;
constexpr u32 kToEnd = 0xFFFFFFFFu;  // an end option: to the bank's last block

const char* const kEndTooLarge = "Partition End Address exceeds device size.";
const char* const kNoMemory = "No enough memory for the PocketMory block maps and contexts";
const char* const kPageRefused = "PocketMory pages need a main area of 2048 or 4096 bytes";

// Bits of "PocketMory 1 Option".
constexpr u32 kBankBitsLow = 24;   // 2 banks
constexpr u32 kBankBitsHigh = 28;  // 2 banks more, and half the chip for the replacements
constexpr u32 kPairBits = 16;      // blocks taken in steps of 2
constexpr u32 kNibble = 0xF;
constexpr u32 kMostBanks = 4;

// VFL context.
constexpr u32 kContextBytes = 2012;
constexpr u32 kCxtBankAt = 0;
constexpr u32 kCxtNumbersAt = 4;
constexpr u32 kCxtNumbers = 10;
constexpr u32 kCxtZeroAt = 134;
constexpr u32 kCxtAllOnesAt = 136;
constexpr u32 kCxtFlagIndexAt = 140;
constexpr u32 kCxtFlagIndexStart = 3;
constexpr u32 kCxtCountAt = 144;
constexpr u32 kCxtZeros2At[] = {146, 148};
constexpr u32 kCxtHalfCountAt = 150;
constexpr u32 kCxtListAt = 152;
constexpr u32 kCxtListEntries = 800;
constexpr u32 kCxtListBad = 0xFFFF;
constexpr u32 kCxtBitmapAt = 1752;
constexpr u32 kCxtBitmapBytes = 256;
constexpr u32 kCxtFlagsAt = 2008;
constexpr u32 kCxtFlags = 4;
constexpr u8 kFlagGood = 0;
constexpr u8 kFlagBad = 1;

// Generated pages.
constexpr u32 kFlagPage = 126;
constexpr u32 kContextPage = 0;
enum SpareKind : u32 { KIND_FLAGS = 0, KIND_CONTEXT = 1 };
constexpr u32 kSectorBytes = 512;
constexpr u32 kMetaBytes = 512;
constexpr u32 kMetaKindAt = 4;
constexpr u32 kMetaEntryBytes = 8;
struct SpareLayout {
    u32 sectors;
    u32 metaEccAt;  // sector codes in the meta block
    u32 metaCopy;   // meta bytes copied into the spare
};
constexpr SpareLayout kSpare4{4, 12, 44};
constexpr SpareLayout kSpare8{8, 20, 84};
constexpr u8 kSpareHead[] = {0xFF, 0x00, 0xFF, 0xFF};
constexpr u32 kSpareMetaAt = 4;
} // namespace

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_SAMSUNG_Pocketmory>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

private:
    // Partition n (1-7), bank-relative blocks; ends past the bank are its last block.
    u32 S(u32 n) const { return m_start[n - 1]; }
    u32 E(u32 n) const { return m_end[n - 1]; }
    u32 L(u32 n) const { return m_length[n - 1]; }
    void OptionsRead();
    void OptionBad(const char* what, u32 n) const;
    void LayoutCheck() const;
    void ProgramMapSet();
    // The DUT's contexts, one per bank.
    void MakeVFLCxtLs(u32 dut);
    // True = a failure left no socket.
    bool MapBlocks(u32 dut);
    void MakeSpareData(const u8* main, u8* spare, u32 kind) const;
    // True when the bank's block is not in the DUT's bad-block list.
    bool CheckInitialBad(u32 block, u32 dut) const;
    bool Bad(u32 dut, u32 bank, u32 block) const { return !CheckInitialBad(m_bank_phys_start[bank] + block, dut); }
    u32 BadCount(u32 dut, u32 bank, u32 from, u32 to) const;
    u32& MapEntry(u32 dut, u32 logical) const { return reinterpret_cast<u32*>(m_block_map[dut])[logical]; }
    u8* Context(u32 dut, u32 bank) const { return m_context[bank][dut]; }

    u32 m_start[kPartitions] = {};
    u32 m_end[kPartitions] = {};
    u32 m_length[kPartitions] = {};
    u32 m_option[kPartitions] = {};
    u32 m_dwPad[kPartitions] = {};
    u32 m_dwTotBankNum = 1;
    u32 m_bank_blocks = 0;
    u32 m_step = 1;        // a: blocks are taken in steps of 2 when "PocketMory 1 Option" says so
    u32 m_half_chip = 0;   // the replacements' block numbers are taken modulo this
    u32 m_bank_phys_start[kMostBanks] = {};
    u32 m_bank_log_start[kMostBanks] = {};
    u32 m_cxt_entries[kMostBanks] = {};  // bad-block entries of the DUT's contexts being mapped
    DutHostBuffers m_block_map;
    DutHostBuffers m_context[kMostBanks];
    std::vector<u8> m_page;  // one page per DUT
};

BB_SCHEME_REGISTER("Samsung PocketMory Filesystem", kFile, 111, BBMgr_SAMSUNG_Pocketmory::Construct)

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    m_block_map.Release();
    for (DutHostBuffers& contexts : m_context) {
        contexts.Release();
    }
}

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    OptionsRead();
    LayoutCheck();
    ProgramMapSet();
    m_block_map.Take(m_api_p, m_dev_blocks * sizeof(u32), 0xFF, __LINE__, kFile, kNoMemory);
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        m_context[bank].Take(m_api_p, kContextBytes, 0xFF, __LINE__, kFile, kNoMemory);
    }
    m_page.assign(MAX_SOCKET_NUM * std::size_t{m_page_sz_bytes}, 0xFF);
}

void BBMgr_SAMSUNG_Pocketmory::OptionsRead()
{
    static const char* const kFields[] = {"Start", "End", "Length", "Option"};
    u32* values[] = {m_start, m_end, m_length, m_option};
    for (u32 n = 1; n <= kPartitions; ++n) {
        for (u32 f = 0; f < std::size(kFields); ++f) {
            const std::string name = TextFormat("PocketMory %d %s", static_cast<int>(n), kFields[f]);
            SFValueGetPrivate(name.c_str(), &values[f][n - 1], __LINE__, kFile);
        }
        if (E(n) > m_dev_blocks && E(n) != kToEnd) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kEndTooLarge);
        }
    }
    const u32 option = m_option[0];
    const bool lowBanks = ((option >> kBankBitsLow) & kNibble) != 0;
    const bool highBanks = ((option >> kBankBitsHigh) & kNibble) != 0;
    m_dwTotBankNum = (lowBanks ? 2 : 1) * (highBanks ? 2 : 1);
    dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
    m_step = ((option >> kPairBits) & kNibble) != 0 ? 2 : 1;
    m_half_chip = m_dev_blocks / (highBanks ? 2 : 1) / 2;
    m_bank_blocks = m_dev_blocks / m_dwTotBankNum;
    for (u32 n = 1; n <= kPartitions; ++n) {
        if (E(n) == kToEnd) {
            m_end[n - 1] = m_bank_blocks - 1;
        }
    }
}

void BBMgr_SAMSUNG_Pocketmory::OptionBad(const char* what, u32 n) const
{
    m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                            TextFormat("'PocketMory %d %s' has bad value", static_cast<int>(n), what).c_str());
}

// Every block the layout names must lie in its bank, every index in its table.
void BBMgr_SAMSUNG_Pocketmory::LayoutCheck() const
{
    // Generated pages: four or eight sectors and the spare they code into.
    const bool fourSectors = m_mainarea_sz_bytes == kSpare4.sectors * kSectorBytes &&
                             m_spare_sz_bytes >= kSpareMetaAt + kSpare4.metaCopy + 2 * kMetaEntryBytes;
    const bool eightSectors = m_mainarea_sz_bytes == kSpare8.sectors * kSectorBytes &&
                              m_spare_sz_bytes >= kSpareMetaAt + kSpare8.metaCopy + 2 * kMetaEntryBytes;
    if (!fourSectors && !eightSectors) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageRefused);
    }
    if (u64{E(P7)} + 1 > m_bank_blocks) {
        OptionBad("End", P7);
    }
    for (u32 n : {P2, P4, P6}) {
        if (E(n) >= m_bank_blocks) {
            OptionBad("End", n);
        }
    }
    // Partitions in order, each behind the one before it, the seventh up to its end.
    for (u32 n = 2; n <= kPartitions; ++n) {
        if (u64{S(n - 1)} + L(n - 1) > S(n)) {
            OptionBad("Start", n);
        }
    }
    if (u64{S(P7)} + L(P7) > u64{E(P7)} + 1) {
        OptionBad("Length", P7);
    }
    // The context block, the four flags of partition 5, the 800 list entries of partition 6.
    if (S(P5) > E(P7)) {
        OptionBad("Start", P5);
    }
    if (S(P6) - S(P5) > 2 * kCxtFlags) {
        OptionBad("Start", P6);
    }
    if (S(P7) - S(P6) > kCxtListEntries) {
        OptionBad("Start", P7);
    }
}

// Padding blocks (the room at the end of each partition) are not programmed; the context
// blocks are.
void BBMgr_SAMSUNG_Pocketmory::ProgramMapSet()
{
    m_dwPad[0] = S(1);
    for (u32 n = 2; n < kPartitions; ++n) {
        m_dwPad[n - 1] = S(n) - (S(n - 1) + L(n - 1));
    }
    m_dwPad[kPartitions - 1] = E(P7) - S(P7) - L(P7) + 1;
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        m_bank_phys_start[bank] = bank * m_bank_blocks;
        m_bank_log_start[bank] = bank * (E(P7) + 1);
    }
    for (u32 n = kPartitions; n >= 1; --n) {
        const u32 pad = m_dwPad[n - 1];
        // The pad blocks below partition n's start; for the seventh, those that end at its end.
        const u32 below = n == kPartitions ? E(P7) + 1 : S(n);
        for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
            const u32 start = m_bank_log_start[bank];
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(bank),
                      static_cast<int>(start), static_cast<int>(n - 1), static_cast<int>(pad));
            for (u32 block = below - pad; block < below; ++block) {
                m_api_p->BlockOpMapSet(MAP_PROGRAM, start + block, false);
            }
            m_api_p->BlockOpMapSet(MAP_PROGRAM, start + S(P5), true);
        }
        m_api_p->BlockOpMapSet(MAP_PROGRAM, 0, true);
    }
    m_api_p->BlockOpMapCommit();
}

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, u32 dut) const
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    return std::none_of(list, list + m_bad_blk_listed[dut], [&](const BadBlkTable& e) { return e.bad_blk == block; });
}

u32 BBMgr_SAMSUNG_Pocketmory::BadCount(u32 dut, u32 bank, u32 from, u32 to) const
{
    u32 count = 0;
    for (u32 block = from; block <= to; ++block) {
        count += Bad(dut, bank, block) ? 1 : 0;
    }
    return count;
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    if (logical >= m_dev_blocks) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = MapEntry(dut, logical);
    }
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        bool failed = false;
        for (u32 bank = 0; bank < m_dwTotBankNum && !failed; ++bank) {
            const u32 system = m_bank_phys_start[bank];
            if (!CheckInitialBad(system, dut)) {
                const std::string text =
                    TextFormat("System block is bad, %d bad block in socket %d \n", static_cast<int>(system),
                               static_cast<int>(SocketNumChange(dut + 1)));
                noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
                failed = true;
            }
        }
        if (!failed) {
            noSocketLeft = MapBlocks(dut) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(u32 dut)
{
    using namespace ByteFields;
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        u8* cxt = Context(dut, bank);
        std::memset(cxt, 0xFF, kContextBytes);
        PutLE32(cxt + kCxtBankAt, bank);
        for (u32 k = 0; k < kCxtNumbers; ++k) {
            PutLE16(cxt + kCxtNumbersAt + 2 * k, S(P7) / m_step + k);
        }
        PutLE16(cxt + kCxtZeroAt, 0);
        PutLE32(cxt + kCxtAllOnesAt, 0xFFFFFFFFu);
        PutLE32(cxt + kCxtFlagIndexAt, kCxtFlagIndexStart);
        u32 count = 0;
        // Partition 6, the reserved area: 0 for a good block, all ones for a bad one.
        for (u32 block = S(P6); block < S(P7); ++block) {
            const bool bad = Bad(dut, bank, block);
            PutLE16(cxt + kCxtListAt + 2 * (block - S(P6)), bad ? kCxtListBad : 0);
            count += bad ? 1 : 0;
        }
        // Then from entry 0 again: the bad blocks of partition 4 and of partition 7 to the bank's end.
        u32 entry = 0;
        auto listBad = [&](u32 from, u32 below) {
            for (u32 block = from; block < below; ++block) {
                if (!Bad(dut, bank, block)) {
                    continue;
                }
                if (entry < kCxtListEntries) {
                    PutLE16(cxt + kCxtListAt + 2 * entry, block);
                }
                ++entry;
                ++count;
                const u32 byte = kCxtBitmapAt + block / 64;
                if (byte < kCxtBitmapAt + kCxtBitmapBytes) {
                    cxt[byte] = static_cast<u8>(cxt[byte] & ~(1u << (7 - ((block >> 3) & 7))));
                }
            }
        };
        listBad(S(P4), S(P5));
        listBad(S(P7), m_bank_blocks);
        m_cxt_entries[bank] = entry;
        // Partition 5, the context area: a flag per block taken.
        for (u32 block = S(P5); block < S(P6); block += m_step) {
            const bool bad = Bad(dut, bank, block);
            cxt[kCxtFlagsAt + (block - S(P5)) / 2] = bad ? kFlagBad : kFlagGood;
            count += bad ? 1 : 0;
        }
        PutLE16(cxt + kCxtCountAt, count);
        for (u32 at : kCxtZeros2At) {
            PutLE16(cxt + at, 0);
        }
        PutLE16(cxt + kCxtHalfCountAt, m_step == 2 ? count - count / 2 : count);
    }
}

// The map entries of partitions 2, 3 and 5 are placed with the bank's logical and physical
// starts, as the default map and the replacements are.
bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 dut)
{
    MakeVFLCxtLs(dut);
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        for (u32 k = 0; k < m_bank_blocks; ++k) {
            MapEntry(dut, m_bank_log_start[bank] + k) = m_bank_phys_start[bank] + k;
        }
    }
    const int socket = static_cast<int>(SocketNumChange(dut + 1));
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        const u32 log = m_bank_log_start[bank];
        const u32 phys = m_bank_phys_start[bank];
        u8* cxt = Context(dut, bank);

        // Partition 2, the TOC: its first block goes to the first good one.
        const s64 tocRoom = s64{E(P2)} - S(P2) - L(P2) + 1;
        if (BadCount(dut, bank, S(P2), E(P2)) > tocRoom) {
            return DutFail(dut, TextFormat("Not enough blocks in TOC on DUT%d \n", socket).c_str());
        }
        for (u32 block = S(P2); block <= E(P2); ++block) {
            if (!Bad(dut, bank, block)) {
                MapEntry(dut, log + S(P2)) = phys + block;
                break;
            }
        }

        const s64 reserved = s64{E(P6)} - S(P6);
        const std::string vfsText = TextFormat("Not enough blocks in VFS reserved area on DUT%d \n", socket);
        if (s64{BadCount(dut, bank, S(P4), E(P4))} + BadCount(dut, bank, S(P7), E(P7)) > reserved) {
            return DutFail(dut, vfsText.c_str());
        }

        // Partition 3: pairs of good blocks, packed from its start.
        u32 next = S(P3);
        for (u32 m = S(P3); m + 1 < S(P3) + L(P3); m += 2) {
            if (!Bad(dut, bank, m) && !Bad(dut, bank, m + 1)) {
                MapEntry(dut, log + next) = phys + m;
                MapEntry(dut, log + next + 1) = phys + m + 1;
                next += 2;
            }
        }

        // Partitions 4 and 7: a bad block takes the reserved block of its place in the context list.
        const u32 listed = std::min(m_cxt_entries[bank], kCxtListEntries);
        auto replace = [&](u32 from, u32 below) {
            for (u32 m = from; m < below; ++m) {
                if (!Bad(dut, bank, m)) {
                    continue;
                }
                const u32 key = m % m_half_chip;
                for (u32 i = 0; i < listed; ++i) {
                    if (ByteFields::GetLE16(cxt + kCxtListAt + 2 * i) == key) {
                        if (u64{S(P6)} + i > E(P6)) {
                            return false;
                        }
                        MapEntry(dut, log + m) = phys + S(P6) + i;
                        break;
                    }
                }
            }
            return true;
        };
        if (!replace(S(P4), S(P4) + L(P4)) || !replace(S(P7), S(P7) + L(P7))) {
            return DutFail(dut, vfsText.c_str());
        }

        // Partition 5: the context goes to the block of the first good flag (none: the first block).
        u32 first = 0;
        for (u32 k = 0; k < kCxtFlags; ++k) {
            if (cxt[kCxtFlagsAt + k] == kFlagGood) {
                first = k;
                break;
            }
        }
        MapEntry(dut, log + S(P5)) = phys + S(P5) + first;
        ByteFields::PutLE32(cxt + kCxtFlagIndexAt, (first + 3) & 3);
    }
    return false;
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u8* spare, u32 kind) const
{
    const SpareLayout& layout = m_mainarea_sz_bytes == kSpare4.sectors * kSectorBytes ? kSpare4 : kSpare8;
    u8 meta[kMetaBytes];
    std::memset(meta, 0xFF, sizeof(meta));
    meta[kMetaKindAt] = kind == KIND_FLAGS ? 0xFF : 0x00;
    for (u32 k = 0; k < layout.sectors; ++k) {
        u8* code = meta + layout.metaEccAt + kMetaEntryBytes * k;
        enc_reg(kSectorBytes, main + kSectorBytes * k, code);
        code[POCKETMORY_ECC_BYTES] = 0x00;
    }
    std::memcpy(spare, kSpareHead, sizeof(kSpareHead));
    std::memcpy(spare + kSpareMetaAt, meta, layout.metaCopy);
    u8* metaCode = spare + kSpareMetaAt + layout.metaCopy;
    enc_reg(kMetaBytes, meta, metaCode);
    metaCode[POCKETMORY_ECC_BYTES] = 0x00;
    std::memcpy(metaCode + kMetaEntryBytes, metaCode, kMetaEntryBytes);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                           ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        const bool flagPage = block == m_bank_log_start[bank] && page == kFlagPage;
        const bool contextPage = block == m_bank_log_start[bank] + S(P5) && page == kContextPage;
        if (!flagPage && !contextPage) {
            continue;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            u8* out = m_page.data() + std::size_t{dut} * m_page_sz_bytes;
            u8* spare = out + m_mainarea_sz_bytes;
            const u8* cxt = Context(dut, bank);
            std::memset(out, 0xFF, m_page_sz_bytes);
            if (flagPage) {
                std::memcpy(out, cxt + kCxtFlagsAt, kCxtFlags);
                MakeSpareData(out, spare, KIND_FLAGS);
            } else {
                std::memset(out, 0x00, m_mainarea_sz_bytes);
                std::memcpy(out, cxt, kContextBytes);
                MakeSpareData(out, spare, KIND_CONTEXT);
            }
            data[dut] = out;
        }
        return;
    }
    const u8* imagePage = data[0];
    if (mode == DATA_MODE_GANG && std::all_of(imagePage, imagePage + m_page_sz_bytes, [](u8 b) { return b == 0xFF; })) {
        std::fill(data, data + MAX_SOCKET_NUM, nullptr);
    }
}
