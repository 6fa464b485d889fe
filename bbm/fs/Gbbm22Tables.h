// What the two GBBM version 2.2 schemes do: the GBBM2 block layout with six PCB blocks per DUT
// (two RBA heads, two UPCB blocks and two LPCB blocks, logical blocks past the user blocks),
// and, besides the PCB and map pages (four-sector maps), the partition info page of the
// partition options and the EPIA page, built per DUT in the host's work space at every
// power-up, and the pages the PCB blocks get on each page geometry.
#pragma once

#include "BadBlockMgr.h"
#include "GbbmLayout.h"
#include "GbbmPages.h"

#include <vector>

class Gbbm22Tables {
public:
    // The PCB blocks, in logical order past the user blocks.
    enum Pcb : u32 {
        PCB_RBA_HEAD = 0,
        PCB_RBA_HEAD2 = 1,
        PCB_FIRST_UPCB = 2,
        PCB_SECOND_UPCB = 3,
        PCB_FIRST_LPCB = 4,
        PCB_SECOND_LPCB = 5,
        PCB_BLOCKS = 6,
    };
    static constexpr u32 kPartitions = 31;

    // `file`: the scheme's source file name for its error reports.
    Gbbm22Tables(BadBlockMgr& mgr, const char* file);

    void Initialize();
    u32 UserBlocks() const { return m_areas.userBlocks; }
    u32 ProgBlocks() const { return m_areas.userBlocks + PCB_BLOCKS; }
    u32 WordsProg(u32 block) const { return gbbm::WordsProg(m_mgr, m_areas, block); }
    u32 WordsRead() const { return gbbm::WordsRead(m_mgr); }

    // PCBBufferGenerate's first step: the partition options into the partition table.
    void PartitionTableFill();
    // CalculateReplacementBlks: true = a failed DUT left no socket.
    bool ReplacementsChoose(const gbbm::DutFailFn& fail);
    // PCBBufferGenerate once the replacements stand: per DUT the seven pages, or a failure when
    // its list outgrows the map. True = a failure left no socket.
    bool PagesBuild(const gbbm::DutFailFn& fail);

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image);

private:
    void PartitionOptionsRead();
    void WorkSpaceTake();
    void EpiaRead();
    void SmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    void WideSmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    void LargePageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    // Map entries the pages of this geometry hand out, per area.
    u32 MapEntriesHandedOut() const;

    BadBlockMgr& m_mgr;
    const char* m_file;
    gbbm::Areas m_areas;
    gbbm::PcbBlocks m_pcb[MAX_SOCKET_NUM] = {};
    u32 m_EPIAID = 0;
    u32 m_EPIASize = 0;
    u32 m_NumOfPartEntry = 0;
    std::vector<u8> m_EPIAInf;                        // "EPIAInf1" and "EPIAInf2", 252 bytes each
    std::vector<gbbm::PartitionEntry> m_part_options;  // the partition options as read
    std::vector<gbbm::PartitionEntry> m_PartTable;     // what the partition info page lists
    gbbm::PageSet m_pages;                            // in the host's work space
    std::vector<u8> m_storage;                        // the output pages and the blank page
    u8* m_out_p[MAX_SOCKET_NUM] = {};
    u8* m_blank_p = nullptr;
};
