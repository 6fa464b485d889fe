// "Pantech Bad Block Management": three partitions at the target's fixed places (boot and DMSS
// code from block 0, data 1 from block 384, data 2 from block 1024), bad blocks skipped inside
// each; the logical blocks between a partition's end and the next one's start are padding with no
// block. Pages 0 to 7 of block 0 carry, per socket, the system block: the partition layout and
// the bad blocks met in each partition, every sector with its Reed-Solomon parity.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "PantechSystemBlock.h"
#include "TextFormat.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionMapWalk.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr const char* kFile = "..\\BBMgr_PantechH9_Skip.cpp";

// The target's layout, whatever the device: partition starts and the end of partition 2.
constexpr u32 kData1Start = 384;
constexpr u32 kData2Start = 1024;
constexpr u32 kData2End = 2047;
constexpr u32 kLayoutBlocks = kData2End + 1;
constexpr u32 kSystemBlock = 0;

struct SizeOption {
    const char* name;
    u32 limit;
    const char* tooLarge;
};

const char* const kPaddingTranslated = "A bad block (unused) padding sector is being translated.";
const char* const kExceedsFsStart = "Device Block in block map exceeds device FS start.";
const char* const kNoMemory = "No enough memory for the Pantech system block";
const char* const kPageUnfit = "Pantech system block needs pages of 2048 + 64 bytes, 8 or more a block";
const char* const kImageTooLong = "Image Error: image longer than 2048 blocks";

constexpr u32 kDumpLineBytes = 16;
} // namespace

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_PantechH9_Skip>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return std::min(SkipProgCount(), kLayoutBlocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_PantechH9_Skip() override;

    static constexpr const char* m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
    static constexpr const char* m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
    static constexpr const char* m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";

private:
    // One partition's logical blocks [first, end), placed from physicalStart; a cursor that passes
    // fsEnd (0: none) runs into the next partition.
    struct Placement {
        u32 first;
        u32 end;
        u32 physicalStart;
        u32 fsEnd;
    };

    u32 SizeOptionGet(const SizeOption& option);
    // The boot partition always holds block 0, where the system block lives.
    u32 BootEnd() const { return std::max(m_BootSize, 1u); }
    bool IsPadding(u32 logical) const;
    void BMPBufferGenerate();
    void init_system_block();
    void MapBlocks(u32 dut);
    void SystemPageDump(u32 dut, const u8* page) const;

    u32 m_BootSize = 0;
    u32 m_Data1Size = 0;
    u32 m_Data2Size = 0;
    PartitionBlockTables m_BlockMap_p;
    DutHostBuffers m_ParamArea_p;
    DutHostBuffers m_SysImage_p;
};

BB_SCHEME_REGISTER("Pantech Bad Block Management", kFile, 118, BBMgr_PantechH9_Skip::Construct)

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip()
{
    dbgprintf("BBMgr_PantechH9_Skip: dtor\n");
    m_BlockMap_p.Release();
    m_ParamArea_p.Release();
    m_SysImage_p.Release();
}

u32 BBMgr_PantechH9_Skip::SizeOptionGet(const SizeOption& option)
{
    u32 value = 0;
    SFValueGetPrivate(option.name, &value, __LINE__, kFile);
    if (value > option.limit) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, option.tooLarge);
    }
    return value;
}

void BBMgr_PantechH9_Skip::Initialize()
{
    if (m_page_sz_bytes != pantech::SYSTEM_PAGE_BYTES || m_pages_per_blk < pantech::SYSTEM_PAGES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageUnfit);
    }
    m_BootSize = SizeOptionGet({m_sBootDMSSSize, kData1Start, "Too many bytes in Boot and DMSS Code"});
    m_Data1Size = SizeOptionGet({m_sData1Size, kData2Start - kData1Start, "Data 1 Size too large"});
    m_Data2Size = SizeOptionGet({m_sData2Size, kData2End - kData2Start, "Data 2 Size too large"});
    // The layout ends with block 2047: an image with more has no place for the rest.
    if (UserDataSizeGet() > u64{kLayoutBlocks} * m_pages_per_blk * m_page_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kImageTooLong);
    }
    m_BlockMap_p.Take(m_api_p, kLayoutBlocks, __LINE__, kFile);

    const struct {
        u32 from, to;  // inclusive
    } unused[] = {{m_BootSize, kData1Start - 1},
                  {kData1Start + m_Data1Size, kData2Start - 1},
                  {kData2Start + m_Data2Size, kData2End - 1}};
    for (const auto& run : unused) {
        for (u32 block = run.from; block <= run.to && block < m_dev_blocks; ++block) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
        }
    }
    m_api_p->BlockOpMapSet(MAP_PROGRAM, kSystemBlock, true);
    m_api_p->BlockOpMapCommit();
    BadBlockMgr::Initialize();
    dbgprintf("Initialize Function Out\n");
}

bool BBMgr_PantechH9_Skip::IsPadding(u32 logical) const
{
    return (logical >= BootEnd() && logical < kData1Start) ||
           (logical >= kData1Start + m_Data1Size && logical < kData2Start);
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    if (!IsPadding(logical)) {
        m_BlockMap_p.Translate(logical, physical);
        return;
    }
    // Padding has no block: a read of it gives erased data, a program of it is refused.
    if (m_api_p->BlockOpMapGet(MAP_PROGRAM, logical)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPaddingTranslated);
    }
    std::fill_n(physical, MAX_SOCKET_NUM, PartitionBlockTables::NO_BLOCK);
}

void BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                       ImagePageInfo& image)
{
    if (u64{block} * m_pages_per_blk + page >= u64{m_img_blocks} * m_pages_per_blk || block >= NumBlocksProgGet() ||
        page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block), static_cast<int>(page));
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != kSystemBlock || page >= pantech::SYSTEM_PAGES) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* system = m_SysImage_p[dut];
        data[dut] = system != nullptr ? system + pantech::SYSTEM_PAGE_BYTES * page : nullptr;
        if (data[dut] != nullptr) {
            SystemPageDump(dut, data[dut]);
        }
    }
}

void BBMgr_PantechH9_Skip::SystemPageDump(u32 dut, const u8* page) const
{
    dbgprintf("\n\n\n SKT num = %d\n\n", static_cast<int>(SocketNumChange(dut + 1)));
    for (u32 at = 0; at < pantech::SYSTEM_PAGE_BYTES; at += kDumpLineBytes) {
        std::string line = TextFormat("%08X :", static_cast<u32>(at));
        for (u32 k = at; k < at + kDumpLineBytes && k < pantech::SYSTEM_PAGE_BYTES; ++k) {
            line += TextFormat("%02X ", page[k]);
        }
        dbgprintf("%s\n", line.c_str());
    }
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return false;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (IsDutActive(dut) && m_bad_blk_listed[dut] > m_blk_bad_max) {
            const std::string text = TextFormat("Reserved block array too small, need:%d blocks on DUT%d \n",
                                                static_cast<int>(m_bad_blk_listed[dut]),
                                                static_cast<int>(SocketNumChange(dut + 1)));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
    }
    if (!noSocketLeft) {
        BMPBufferGenerate();
    }
    return false;
}

void BBMgr_PantechH9_Skip::init_system_block()
{
    m_ParamArea_p.Take(m_api_p, pantech::PARAM_AREA_BYTES, 0xFF, __LINE__, kFile, kNoMemory);
    m_SysImage_p.Take(m_api_p, pantech::SYSTEM_IMAGE_BYTES, 0xFF, __LINE__, kFile, kNoMemory);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(m_ParamArea_p[dut], 0xFF, pantech::PARAM_AREA_BYTES);
        std::memset(m_SysImage_p[dut], 0xFF, pantech::SYSTEM_IMAGE_BYTES);
    }
}

void BBMgr_PantechH9_Skip::BMPBufferGenerate()
{
    init_system_block();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsDutActive(dut)) {
            continue;
        }
        pantech::fill_h9_system_parameters(m_ParamArea_p[dut]);
        MapBlocks(dut);
        pantech::gen_nand_system_block_image(m_ParamArea_p[dut], m_SysImage_p[dut]);
    }
}

void BBMgr_PantechH9_Skip::MapBlocks(u32 dut)
{
    using PartitionMapWalk::BlockList;
    dbgprintf("MapBlocks Function In Socket Count = %d\n", static_cast<int>(SocketNumChange(dut + 1)));
    m_BlockMap_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
    u32* table = m_BlockMap_p[dut];
    u8* area = m_ParamArea_p[dut];
    const BlockList bad = BlockList::Listed(*this, dut);
    const Placement placements[] = {
        {0, BootEnd(), 0, kData1Start},
        {kData1Start, kData1Start + m_Data1Size, kData1Start, kData2Start},
        {kData2Start, std::max(NumBlocksProgGet(), kData2Start), kData2Start, 0},
    };
    u32 counts[pantech::PARTITIONS] = {};
    for (const Placement& part : placements) {
        if (part.end <= part.first) {
            continue;
        }
        PartitionMapWalk::Walk(bad, part.first, part.end - 1, part.physicalStart, table, m_BlockMap_p.Entries());
        const u32 lastPhysical = table[part.end - 1];
        // The bad blocks the walk stepped over go to the list of the partition they lie in.
        for (u32 k = 0; k < bad.Count(); ++k) {
            const u32 block = bad[k];
            if (block < part.physicalStart || block > lastPhysical) {
                continue;
            }
            const u32 partition = pantech::getLogicalPartion(block);
            dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(dut), static_cast<int>(block));
            if (!pantech::add_bad_block(area, counts, partition, block)) {
                DutFail(dut, TextFormat("Bad block list of partition %d is full on DUT%d \n", static_cast<int>(partition),
                                        static_cast<int>(SocketNumChange(dut + 1)))
                                 .c_str());
                return;
            }
        }
        if (part.fsEnd != 0 && lastPhysical >= part.fsEnd) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kExceedsFsStart);
        }
    }
    pantech::ListCountsStore(area, counts);
}
