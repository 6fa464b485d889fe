// What the XSR-family GBBM schemes share ("Samsung GBBM2.2 For PIA File", "Samsung GBBM2 XSR",
// "XSR with ADI solution"): the GBBM block layout with the family's PCB blocks per DUT (taken
// upward from the RBA start and downward from the device end, logical blocks past the data
// blocks), the five page images of every DUT (unlocked PCB, partition info, locked PCB, the maps
// of the unlocked and the locked area; one sector of entries each) and an empty map where the
// format has one, rebuilt at every power-up, and the pages each PCB block hands out on each page
// geometry. The spare of a large page image is the scheme's own rule.
#pragma once

#include "BadBlockMgr.h"
#include "GbbmLayout.h"
#include "GbbmPages.h"
#include "XsrPartitionList.h"

#include <functional>
#include <vector>

namespace xsr {

// What a PCB block carries.
enum class PcbRole : u8 {
    GANG_BLANK,  // 0xFF, one page for all DUTs
    BLANK,       // 0xFF, handed to each DUT
    UNLOCKED,    // the unlocked PCB page and the unlocked area's map
    LOCKED,      // the locked PCB page, the partition info page and the locked area's map
};

// The page image of no map entries, one for all DUTs, as the page kinds number it.
constexpr u32 KIND_EMPTY_MAP = 5;

struct Format {
    const char* file;  // the scheme's source file name for its error reports
    // PCB blocks down and up; listed bad blocks below `lockedFrom` get no replacement and no entry.
    gbbm::PcbCounts counts;
    u32 unlockedNames;  // the upward PCB block (in the order chosen) the unlocked PCB page names
    u32 lockedNames;    // the downward one the locked PCB page names
    gbbm::PartitionPageFormat partitionPage;
    const u8* lockedMapHeader;
    bool emptyMap;         // a sixth page image, the map of no entries, in the large pages' maps
    bool traceAssignment;  // the debug line of each DUT's first upward and downward PCB blocks
    u32 largestComposedWords;  // larger main areas are "Under development."
    const PcbRole* roles;      // per PCB block, in logical order
};

// The spare of a large page image (1024 or 2048 main words) of `kind`, before the byte order.
using LargeSpareFn = std::function<void(u8* page, u8* spare, u32 kind)>;

class PcbTables {
public:
    PcbTables(BadBlockMgr& mgr, const Format& format, LargeSpareFn largeSpare);

    gbbm::Areas& Areas() { return m_areas; }
    const gbbm::Areas& Areas() const { return m_areas; }
    u32 PcbBlocks() const { return m_format.counts.up + m_format.counts.down; }
    u32 DataBlocks() const { return m_areas.userBlocks; }
    u32 ProgBlocks() const { return DataBlocks() + PcbBlocks(); }
    u32 WordsProg(u32 block) const { return gbbm::WordsProg(m_mgr, m_areas, block); }
    u32 WordsRead() const { return gbbm::WordsRead(m_mgr); }

    // Initialize from the limits on: the unlocked area's start and the RBA size (the bad-block
    // limit: RBA size less the PCB blocks), the base initialisation, the buffers, the area options
    // and their lines, the layout checks and the data block count.
    void AreasInitialize();
    // The page images (all 0xFF), an output page per DUT and the 0xFF page; refuses a large page
    // that cannot take a composed page.
    void BuffersTake();

    // CalculateReplacementBlks: true = a failed DUT left no socket.
    bool ReplacementsChoose(const gbbm::DutFailFn& fail);
    // PCBBufferGenerate: the partition table, the scheme's CalculateReplacementBlks
    // (`replacementsChoose`), then per DUT its page images, or a failure when its list outgrows a
    // map page. True = a failure left no socket.
    bool BufferGenerate(XsrPartitionList& partitions, const std::function<bool()>& replacementsChoose,
                        const gbbm::DutFailFn& fail);

    // Data blocks on their replacements, then the PCB blocks.
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    // PCB block k (upward blocks first, then downward) of each DUT.
    void PcbTranslate(u32 k, u32 physical[MAX_SOCKET_NUM]) const;
    // The image's pages for the data blocks, what the PCB blocks carry for the others.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image);

    u8* BlankPage() const { return m_blank_p; }

private:
    bool PagesBuild(const gbbm::PartitionEntry* partitions, u32 count, const gbbm::DutFailFn& fail);
    void PageFinish(u8* page, u32 kind);
    u8* Built(u32 dut, u32 kind) const;
    void SmallPageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    void WideSmallPageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    void LargePageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);

    BadBlockMgr& m_mgr;
    const Format& m_format;
    LargeSpareFn m_large_spare;
    gbbm::Areas m_areas;
    gbbm::PcbBlocks m_pcb[MAX_SOCKET_NUM] = {};
    gbbm::PageSet m_pages;
    std::vector<u8> m_storage;  // the page images, the output pages, the 0xFF page, the empty map
    u8* m_out_p[MAX_SOCKET_NUM] = {};
    u8* m_blank_p = nullptr;
    u8* m_empty_map_p = nullptr;
};

} // namespace xsr
