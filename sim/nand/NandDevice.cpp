#include "nand/NandDevice.h"

#include "hw/SimClock.h"
#include "hw/SimCpu.h"

#include <algorithm>

namespace {
constexpr u16 kDefaultId[] = {0x002C, 0x00B3, 0x00D1, 0x0055, 0x005A};
constexpr u16 kFloating = 0xFFFF;

enum Cmd : u8 {
    kRead1 = 0x00, kRead2 = 0x30, kReadSpare = 0x50, kProg1 = 0x80, kProg2 = 0x10, kErase1 = 0x60,
    kErase2 = 0xD0, kStatus = 0x70, kReadId = 0x90, kSetFeat = 0xEF, kGetFeat = 0xEE, kReset = 0xFF,
};
} // namespace

NandDevice::NandDevice(NandGeometry geometry, NandTiming timing)
    : m_geometry(geometry), m_timing(timing), m_store(geometry.PageWords())
{
}

bool NandDevice::IrqMasked() const { return SimCpuIrqDepth() > 0; }

u64 NandDevice::BusyRemainingNs() const
{
    const u64 now = SimClock::NowNs();
    return m_readyAtNs > now ? m_readyAtNs - now : 0;
}

void NandDevice::BusyStart(u64 ns)
{
    m_readyAtNs = SimClock::NowNs() + ns;
    m_busyPollsLeft = m_faults.busyPolls;
}

u16 NandDevice::StatusWord() const
{
    const bool ready = BusyRemainingNs() == 0 && m_busyPollsLeft == 0;
    return static_cast<u16>(kStatusNotProtected | (ready ? kStatusReady | kStatusArrayReady : 0) |
                            (m_fail ? kStatusFail : 0));
}

void NandDevice::Command(u8 command)
{
    m_trace.Record(NandCycle::CMD, command, IrqMasked());
    if (!Ready() && command != kStatus && command != kReset) {
        ++m_commandsWhileBusy;
        return;
    }
    switch (command) {
    case kReset:
        m_mode = Mode::Idle;
        m_dataMode = Mode::Idle;
        m_fail = false;
        BusyStart(m_timing.resetNs);
        break;
    case kStatus:
        if (m_mode == Mode::ReadData || m_mode == Mode::IdOut || m_mode == Mode::GetFeatOut) {
            m_dataMode = m_mode;
        }
        m_mode = Mode::Status;
        break;
    case kRead1:
        ReadPointerSet(0);
        break;
    case kRead2:
        if ((m_mode == Mode::ReadAddr || m_mode == Mode::ReadData) && m_addr.size() >= m_geometry.columnCycles + m_geometry.rowCycles) {
            ReadStart();
        } else {
            m_mode = Mode::Invalid;
        }
        break;
    case kReadSpare:
        if (m_geometry.smallPage) {
            ReadPointerSet(m_geometry.mainWords);
        }
        break;
    case kProg1:
        m_mode = Mode::ProgAddr;
        m_addr.clear();
        m_register.assign(m_geometry.PageWords(), 0xFFFF);
        break;
    case kProg2:
        if (m_mode == Mode::ProgData || m_mode == Mode::ProgAddr) {
            ProgramFinish();
        }
        m_mode = Mode::Idle;
        break;
    case kErase1:
        m_mode = Mode::EraseAddr;
        m_addr.clear();
        break;
    case kErase2:
        if (m_mode == Mode::EraseAddr) {
            EraseFinish();
        }
        m_mode = Mode::Idle;
        break;
    case kReadId:
        m_mode = Mode::IdAddr;
        m_addr.clear();
        break;
    case kSetFeat:
        m_mode = Mode::SetFeatAddr;
        m_addr.clear();
        break;
    case kGetFeat:
        m_mode = Mode::GetFeatAddr;
        m_addr.clear();
        break;
    default:
        m_mode = Mode::Invalid;
        break;
    }
}

void NandDevice::Address(u8 byte)
{
    m_trace.Record(NandCycle::ADDR, byte, IrqMasked());
    const bool addressComplete = m_addr.size() + 1 == m_geometry.columnCycles + m_geometry.rowCycles;
    switch (m_mode) {
    case Mode::ReadAddr:
    case Mode::ProgAddr:
    case Mode::EraseAddr:
        m_addr.push_back(byte);
        if (m_mode == Mode::ProgAddr && addressComplete) {
            AddressDecode(m_column, m_page);
            m_mode = Mode::ProgData;
        } else if (m_mode == Mode::ReadAddr && addressComplete && m_geometry.smallPage) {
            // A small page loads once its address is in: there is no confirm.
            ReadStart();
        }
        break;
    case Mode::IdAddr:
        m_outIndex = 0;
        m_mode = Mode::IdOut;
        break;
    case Mode::SetFeatAddr:
        m_featureIndex = 0;
        m_mode = byte == kFeatureEcc ? Mode::SetFeatData : Mode::Invalid;
        break;
    case Mode::GetFeatAddr:
        m_outIndex = 0;
        m_mode = byte == kFeatureEcc ? Mode::GetFeatOut : Mode::Invalid;
        BusyStart(m_timing.featureNs);
        break;
    default:
        break;
    }
}

void NandDevice::DataIn(u16 word)
{
    if (m_trace.Enabled()) {
        m_trace.Record(NandCycle::DIN, word, IrqMasked());
    }
    if (m_mode == Mode::ProgData) {
        if (m_column < m_register.size()) {
            m_register[m_column] = word;
        }
        ++m_column;
    } else if (m_mode == Mode::SetFeatData) {
        m_features[m_featureIndex++] = static_cast<u8>(word);
        if (m_featureIndex == 4) {
            m_mode = Mode::Idle;
            BusyStart(m_timing.featureNs);
        }
    }
}

void NandDevice::DataInBurst(const u16* words, u32 count)
{
    if (m_mode != Mode::ProgData || m_trace.Enabled()) {
        for (u32 k = 0; k < count; ++k) {
            DataIn(words[k]);
        }
        return;
    }
    const u32 fit = m_column < m_register.size() ? std::min<u32>(count, static_cast<u32>(m_register.size()) - m_column) : 0;
    std::copy(words, words + fit, m_register.begin() + m_column);
    m_column += count;
}

void NandDevice::DataOutResume()
{
    if (m_mode == Mode::ReadAddr && m_addr.empty() && m_dataMode != Mode::Idle) {
        m_mode = m_dataMode;
    }
}

bool NandDevice::DataOutPeek(const u16*& words, u32& valid)
{
    DataOutResume();
    if (m_mode != Mode::ReadData || !Ready() || m_trace.Enabled()) {
        return false;
    }
    const u32 size = static_cast<u32>(m_register.size());
    valid = m_column < size ? size - m_column : 0;
    words = m_register.data() + (valid != 0 ? m_column : 0);
    return true;
}

bool NandDevice::DataOutRun(u16* words, u32 count)
{
    const u16* held = nullptr;
    u32 valid = 0;
    if (!DataOutPeek(held, valid)) {
        return false;
    }
    const u32 fit = std::min(count, valid);
    std::copy(held, held + fit, words);
    std::fill(words + fit, words + count, kFloating);
    DataOutSkip(count);
    return true;
}

void NandDevice::DataOutBurst(u16* words, u32 count)
{
    if (DataOutRun(words, count)) {
        return;
    }
    for (u32 k = 0; k < count; ++k) {
        words[k] = DataOut();
    }
}

u16 NandDevice::DataOut()
{
    u16 word = kFloating;
    DataOutResume();
    switch (m_mode) {
    case Mode::Status:
        word = StatusWord();
        if (m_busyPollsLeft > 0 && m_busyPollsLeft != NandFaults::kForever) {
            --m_busyPollsLeft;
        }
        break;
    case Mode::ReadData:
        if (Ready() && m_column < m_register.size()) {
            word = m_register[m_column];
        }
        ++m_column;
        break;
    case Mode::IdOut: {
        const std::vector<u16> custom = m_faults.idWords;
        if (!custom.empty()) {
            word = m_outIndex < custom.size() ? custom[m_outIndex] : kFloating;
        } else {
            word = m_outIndex < std::size(kDefaultId) ? kDefaultId[m_outIndex] : kFloating;
        }
        ++m_outIndex;
        break;
    }
    case Mode::GetFeatOut:
        word = m_outIndex < 4 ? m_features[m_outIndex] : 0;
        ++m_outIndex;
        break;
    default:
        break;
    }
    if (m_trace.Enabled()) {
        m_trace.Record(NandCycle::DOUT, word, IrqMasked());
    }
    return word;
}

// A read command: new address cycles follow, or, without them, data output resumes where it
// was (after a status read too). `area` is the first column the address counts from.
void NandDevice::ReadPointerSet(u32 area)
{
    const Mode resume = m_mode == Mode::Status ? m_dataMode : m_mode;
    const bool output = resume == Mode::ReadData || resume == Mode::IdOut || resume == Mode::GetFeatOut;
    m_dataMode = output ? resume : Mode::Idle;
    m_mode = Mode::ReadAddr;
    m_addr.clear();
    m_readArea = area;
}

void NandDevice::ReadStart()
{
    u32 column = 0;
    u32 page = 0;
    AddressDecode(column, page);
    PageLoad(page);
    m_column = m_readArea + column;
    m_mode = Mode::ReadData;
    BusyStart(m_timing.readNs);
}

void NandDevice::AddressDecode(u32& column, u32& page) const
{
    column = 0;
    page = 0;
    const u32 cc = m_geometry.columnCycles;
    for (u32 i = 0; i < cc && i < m_addr.size(); ++i) {
        column |= static_cast<u32>(m_addr[i]) << (8 * i);
    }
    for (u32 i = 0; i < m_geometry.rowCycles && cc + i < m_addr.size(); ++i) {
        page |= static_cast<u32>(m_addr[cc + i]) << (8 * i);
    }
    page %= m_geometry.Pages();
}

void NandDevice::PageLoad(u32 page)
{
    m_register.resize(m_geometry.PageWords());
    m_store.PageRead(page, m_register.data());
    if (auto it = m_faults.readFlips.find(page); it != m_faults.readFlips.end()) {
        for (const NandFaults::BitFlip& flip : it->second) {
            if (flip.column < m_register.size()) {
                m_register[flip.column] ^= flip.mask;
            }
        }
    }
}

void NandDevice::ProgramFinish()
{
    const u32 block = m_page / m_geometry.pagesPerBlock;
    BusyStart(m_timing.programNs);
    m_fail = m_faults.programFailBlocks.count(block) != 0;
    if (m_fail) {
        return;
    }
    m_store.PageProgram(m_page, m_register.data());
    if (m_page >= m_programCounts.size()) {
        m_programCounts.resize(m_geometry.Pages());
    }
    ++m_programCounts[m_page];
}

void NandDevice::EraseFinish()
{
    u32 row = 0;
    for (u32 i = 0; i < m_geometry.rowCycles && i < m_addr.size(); ++i) {
        row |= static_cast<u32>(m_addr[i]) << (8 * i);
    }
    const u32 block = (row / m_geometry.pagesPerBlock) % m_geometry.blocks;
    BusyStart(m_timing.eraseNs);
    m_fail = m_faults.eraseFailBlocks.count(block) != 0;
    if (m_fail) {
        return;
    }
    const u32 first = block * m_geometry.pagesPerBlock;
    m_store.PagesErase(first, m_geometry.pagesPerBlock);
    if (first < m_programCounts.size()) {
        std::fill_n(m_programCounts.begin() + first, m_geometry.pagesPerBlock, 0u);
    }
    ++m_erases;
}

std::vector<u16> NandDevice::PageGet(u32 block, u32 page) const
{
    std::vector<u16> words(m_geometry.PageWords());
    m_store.PageRead(PageIndex(block, page), words.data());
    return words;
}

u32 NandDevice::ProgramCount(u32 block, u32 page) const
{
    const u32 index = PageIndex(block, page);
    return index < m_programCounts.size() ? m_programCounts[index] : 0;
}

void NandDevice::FactoryBadBlockSet(u32 block, FactoryMark mark)
{
    if (mark == FactoryMark::SingleWord) {
        FactoryBadBlockWordSet(block, 0);
        return;
    }
    for (u32 page = 0; page < kMarkPages; ++page) {
        for (u32 column = m_geometry.mainWords; column < m_geometry.PageWords(); ++column) {
            m_store.WordProgram(PageIndex(block, page), column, 0x0000);
        }
    }
}

void NandDevice::FactoryBadBlockWordSet(u32 block, u32 page)
{
    m_store.WordProgram(PageIndex(block, page), m_geometry.mainWords, 0x0000);
}

void NandDevice::FactoryBadBlocksSet(const std::vector<u32>& blocks, FactoryMark mark)
{
    for (u32 block : blocks) {
        FactoryBadBlockSet(block, mark);
    }
}

std::vector<u32> NandDevice::FactoryBadBlocksRandom(u32 seed, u32 count, FactoryMark mark)
{
    std::vector<u32> blocks;
    u32 state = seed;
    count = std::min(count, m_geometry.blocks);
    while (blocks.size() < count) {
        state = state * 1103515245u + 12345u;
        const u32 block = (state >> 8) % m_geometry.blocks;
        if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) {
            blocks.push_back(block);
        }
    }
    std::sort(blocks.begin(), blocks.end());
    FactoryBadBlocksSet(blocks, mark);
    return blocks;
}
