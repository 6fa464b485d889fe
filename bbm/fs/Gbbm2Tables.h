// What the two Samsung GBBM2 schemes share: the block layout with three PCB blocks per DUT (the
// UPCB block, a second UPCB block and the LPCB block, logical blocks past the user blocks), the
// PCB and map pages built per DUT at every power-up, the pages of the PCB blocks on 512-word pages
// and the pieces of their large-page compositions. Each scheme keeps its own large-page layout.
#pragma once

#include "BadBlockMgr.h"
#include "GbbmLayout.h"
#include "GbbmPages.h"

#include <vector>

class Gbbm2Tables {
public:
    // The PCB blocks, in logical order past the user blocks.
    enum Pcb : u32 { PCB_UPCB = 0, PCB_UPCB2 = 1, PCB_LPCB = 2, PCB_BLOCKS = 3 };

    // `file`: the scheme's source file name for its error reports; `wideSpare`: the spare of a
    // 512-word page on a 16-bit bus; `wideSmallPageRefused`: that geometry is refused.
    Gbbm2Tables(BadBlockMgr& mgr, const char* file, gbbm::SmallPageWideSpare wideSpare, bool wideSmallPageRefused);

    // Initialize up to the "m_UnlockedAreaStartBlk=%d" line: the limits, the base initialisation,
    // the page buffers, the area options and their lines.
    void AreasInitialize();
    // The layout checks and the user block count.
    void LayoutCheck();
    // Initialize's end: the logical blocks from `from` to the last PCB block switched on in both
    // block operation maps, then the commit.
    void PcbBlocksSwitchOn(u32 from);

    u32 UserBlocks() const { return m_areas.userBlocks; }
    u32 ProgBlocks() const { return m_areas.userBlocks + PCB_BLOCKS; }
    u32 WordsProg(u32 block) const { return gbbm::WordsProg(m_mgr, m_areas, block); }
    u32 WordsRead() const { return gbbm::WordsRead(m_mgr); }

    // CalculateReplacementBlks: true = a failed DUT left no socket.
    bool ReplacementsChoose(const gbbm::DutFailFn& fail);
    // PCBBufferGenerate once the replacements stand: per DUT the PCB and map pages, or a failure
    // when its list outgrows a map page. True = a failure left no socket.
    bool PagesBuild(const gbbm::DutFailFn& fail);

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    u32 PcbBlockOf(u32 dut, Pcb pcb) const;

    // Raises 40 for a block past the PCB blocks or a page past the block's last.
    void PageRangeCheck(u32 block, u32 page) const;
    // A PCB block's page on 512-word pages.
    void SmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& image);
    // DUT `dut`'s output page: `start` (a whole page) with sectors 0 and 1 and spare slots 0 and 1
    // from the built page of `kind`.
    u8* PcbPageCompose(u32 dut, u32 kind, const u8* start);
    // DUT `dut`'s output page of a map: sectors 0 and 1 the map's first sector, sectors 2 and 3
    // erased but for its header, the four spare slots from the map page.
    u8* MapPageCompose(u32 dut, u32 kind);
    u8* BlankPage() const { return m_blank_p; }
    // Pages of 1024 main words or more compose into 2048 main and 64 spare bytes.
    u8* SpareOf(u8* page) const { return page + m_mgr.m_mainarea_sz_bytes; }
    const char* File() const { return m_file; }

private:
    BadBlockMgr& m_mgr;
    const char* m_file;
    gbbm::SmallPageWideSpare m_wide_spare;
    bool m_wide_small_page_refused;
    gbbm::Areas m_areas;
    gbbm::PcbBlocks m_pcb[MAX_SOCKET_NUM] = {};
    gbbm::PageSet m_pages;
    std::vector<u8> m_storage;  // the built pages, the output pages, the blank page
    u8* m_out_p[MAX_SOCKET_NUM] = {};
    u8* m_blank_p = nullptr;
};
