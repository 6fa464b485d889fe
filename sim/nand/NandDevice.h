// One simulated NAND device (one cell a bus word): the command state machine over a sparse page store, with
// status, busy times on the simulated clock, factory bad blocks, faults and a cycle trace.
#pragma once

#include "nand/NandCycleTrace.h"
#include "nand/NandFaults.h"
#include "nand/NandGeometry.h"
#include "nand/NandPageStore.h"

#include <vector>

class NandDevice {
public:
    static constexpr u16 kStatusFail = 0x01;
    static constexpr u16 kStatusArrayReady = 0x20;
    static constexpr u16 kStatusReady = 0x40;
    static constexpr u16 kStatusNotProtected = 0x80;
    static constexpr u8 kFeatureEcc = 0x90;
    static constexpr u8 kFeatureEccOn = 0x08;

    explicit NandDevice(NandGeometry geometry = {}, NandTiming timing = {});

    // ---- bus cycles (the FPGA calls these for a selected device) ----
    void Command(u8 command);
    void Address(u8 byte);
    void DataIn(u16 word);
    u16 DataOut();
    // A burst of data cycles, as the sequencer drives them: the same as one call per word.
    void DataInBurst(const u16* words, u32 count);
    void DataOutBurst(u16* words, u32 count);
    // For a model that compares the data output itself: when the next data cycles would give
    // page register words (ready, reading, no trace), points `words` at them (`valid` of them,
    // every later cycle floats high) without taking them; DataOutSkip then takes `count` cycles.
    bool DataOutPeek(const u16*& words, u32& valid);
    void DataOutSkip(u32 count) { m_column += count; }
    // The burst taken from the page register when DataOutPeek allows; false (nothing taken) otherwise.
    bool DataOutRun(u16* words, u32 count);

    // ---- busy state, for the sequencer's own ready wait ----
    u64 BusyRemainingNs() const;
    u32 BusyPollsLeft() const { return m_busyPollsLeft; }
    void BusyPollsConsume(u32 polls) { m_busyPollsLeft -= polls < m_busyPollsLeft ? polls : m_busyPollsLeft; }
    bool Ready() const { return BusyRemainingNs() == 0 && m_busyPollsLeft == 0; }
    // The fail bit of the status: the last program or erase failed.
    bool StatusFail() const { return m_fail; }

    // ---- set-up by tests ----
    // How a factory bad block is marked: as real devices leave the factory, 0x00 in every spare
    // byte of the mark pages (0 and 1), so that a mark test at any spare position finds it; or
    // 0x0000 in spare word 0 of one page only, for tests of a scheme's behaviour on such a mark.
    enum class FactoryMark { MarkPages, SingleWord };
    static constexpr u32 kMarkPages = 2;
    void FactoryBadBlockSet(u32 block, FactoryMark mark = FactoryMark::MarkPages);
    // The single-word mark, on page `page` of the block.
    void FactoryBadBlockWordSet(u32 block, u32 page);
    void FactoryBadBlocksSet(const std::vector<u32>& blocks, FactoryMark mark = FactoryMark::MarkPages);
    // `count` distinct blocks from a seeded pattern; returns them ascending.
    std::vector<u32> FactoryBadBlocksRandom(u32 seed, u32 count, FactoryMark mark = FactoryMark::MarkPages);
    NandFaults& Faults() { return m_faults; }
    NandCycleTrace& Trace() { return m_trace; }

    // ---- what the device holds ----
    const NandGeometry& Geometry() const { return m_geometry; }
    const NandPageStore& Store() const { return m_store; }
    // The cells themselves, for restoring a device kept between runs.
    NandPageStore& Store() { return m_store; }
    u16 Word(u32 block, u32 page, u32 column) const { return m_store.Word(PageIndex(block, page), column); }
    std::vector<u16> PageGet(u32 block, u32 page) const;
    // Program operations (0x10) seen on a page since its last erase.
    u32 ProgramCount(u32 block, u32 page) const;
    bool EccOn() const { return (m_features[0] & kFeatureEccOn) != 0; }
    u32 EraseCount() const { return m_erases; }
    // Commands that arrived while busy and were ignored.
    u32 CommandsWhileBusy() const { return m_commandsWhileBusy; }

private:
    enum class Mode { Idle, ReadAddr, ReadData, Status, ProgAddr, ProgData, EraseAddr, IdAddr, IdOut,
                      SetFeatAddr, SetFeatData, GetFeatAddr, GetFeatOut, Invalid };

    u32 PageIndex(u32 block, u32 page) const { return block * m_geometry.pagesPerBlock + page; }
    void BusyStart(u64 ns);
    void AddressDecode(u32& column, u32& page) const;
    void ReadPointerSet(u32 area);
    void ReadStart();
    void PageLoad(u32 page);
    // Data output resumes where it was after 0x00 without new address cycles, at the first read.
    void DataOutResume();
    void ProgramFinish();
    void EraseFinish();
    u16 StatusWord() const;
    bool IrqMasked() const;

    NandGeometry m_geometry;
    NandTiming m_timing;
    NandPageStore m_store;
    NandFaults m_faults;
    NandCycleTrace m_trace;

    Mode m_mode = Mode::Idle;
    Mode m_dataMode = Mode::Idle;  // where 0x00 after a status read returns to
    std::vector<u8> m_addr;
    std::vector<u16> m_register;   // page register (read and program)
    u32 m_column = 0;
    u32 m_readArea = 0;            // column the read address counts from: 0, or the spare area (0x50)
    u32 m_page = 0;
    u32 m_outIndex = 0;
    u64 m_readyAtNs = 0;
    u32 m_busyPollsLeft = 0;
    bool m_fail = false;
    u8 m_features[4] = {};
    u32 m_featureIndex = 0;
    u32 m_erases = 0;
    u32 m_commandsWhileBusy = 0;
    std::vector<u32> m_programCounts;  // by page: program operations since its erase
};
