#include "SimHost.h"

#include "fpga/FpgaAddressPlan.h"
#include "hw/SimClock.h"
#include "platform/Bus.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr u32 kRegSocketSelect = 6;
constexpr u16 kActiveShift = 12;
constexpr u16 kActiveMask = 0xF000;
constexpr u16 kReadSocketShift = 8;
constexpr u16 kReadSocketMask = 0x0300;
constexpr u32 kRegControl = 5;
constexpr u16 kControlSingleSocket = 1u << 9;
constexpr u32 kSocketOut = 4;
constexpr u32 kSocketIn = 1;
constexpr u32 kDefaultWorkSpace = 0x40000;
// Each count of the host's delays is a microsecond of simulated time.
constexpr u64 kDelayCountNs = 1000;

u32 DutOfSocket(u32 socket) { return 4u - socket; }
} // namespace

SimHost::SimHost(u32 deviceBlocks) : m_workSpace(kDefaultWorkSpace, 0)
{
    m_blockMaps[0].assign(deviceBlocks, true);
    m_blockMaps[1].assign(deviceBlocks, true);
    m_infoTexts.emplace(18u, std::string(1, '0'));
    m_infoTexts.emplace(19u, std::string());
    m_jobInfo[0] = AlgorithmTypes::JOB_OP_PROGRAM;
}

SimHost::~SimHost()
{
    for (auto& [block, bytes] : m_memBlocks) {
        std::free(block);
    }
}

void SimHost::OptionClear(const std::string& name)
{
    m_options.erase(name);
    m_optionTexts.erase(name);
}

std::string SimHost::EventLogText() const
{
    std::string text;
    for (const auto& line : m_eventLog) {
        text += line;
        if (line.empty() || line.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

void SimHost::MemAllocFailAfter(u32 after, u32 count)
{
    m_memFailAfter = after;
    m_memFailCount = count;
}

int SimHost::SysEvtChk()
{
    ++m_polls;
    if (m_pollObserver) {
        m_pollObserver();
    }
    return m_stopAtPoll != 0 && m_polls >= m_stopAtPoll ? 1 : 0;
}

void SimHost::DelayLong(u32 count) { SimClock::AdvanceNs(count * kDelayCountNs); }
void SimHost::DelayShort(u32 count) { SimClock::AdvanceNs(count * kDelayCountNs); }

BusAddr SimHost::AuxAddrGet() { return fpga_plan::kBase + fpga_plan::kAuxPort; }
BusAddr SimHost::GangSktBaseAddrGet() { return fpga_plan::kBase + fpga_plan::kGangPort; }
BusAddr SimHost::CompareAddrGet() { return fpga_plan::kBase + fpga_plan::kComparePort; }
BusAddr SimHost::CompareMaskAddrGet() { return fpga_plan::kBase + fpga_plan::kCompareMaskPort; }
BusAddr SimHost::SingleSktBaseAddrGet() { return fpga_plan::kBase + fpga_plan::kSingleSktPort; }
BusAddr SimHost::RegisterAddrGet(u32 id) { return fpga_plan::RegisterAddr(id); }

const char* SimHost::InfoTextGet(u32 id)
{
    auto it = m_infoTexts.find(id);
    return it == m_infoTexts.end() ? "" : it->second.c_str();
}

bool SimHost::HostFlagGet(u32 flag)
{
    auto it = m_hostFlags.find(flag);
    return it != m_hostFlags.end() && it->second;
}

u8 SimHost::ActiveDuts() const
{
    const u16 reg = bus_detail::Read<u16>(fpga_plan::RegisterAddr(kRegSocketSelect));
    return static_cast<u8>((reg & kActiveMask) >> kActiveShift);
}

void SimHost::ActiveMaskWrite(u8 dutMask)
{
    const BusAddr addr = fpga_plan::RegisterAddr(kRegSocketSelect);
    const u16 reg = bus_detail::Read<u16>(addr);
    bus_detail::Write<u16>(addr, static_cast<u16>((reg & ~kActiveMask) | ((dutMask & 0xFu) << kActiveShift)));
}

void SimHost::ActiveDutsSet(u8 dutMask) { ActiveMaskWrite(dutMask); }

void SimHost::SingleSocketSelect(u8 dut)
{
    const BusAddr select = fpga_plan::RegisterAddr(kRegSocketSelect);
    const u16 reg = bus_detail::Read<u16>(select);
    bus_detail::Write<u16>(select, static_cast<u16>((reg & ~(kActiveMask | kReadSocketMask)) |
                                                    (dut & 3u) << kReadSocketShift | 1u << (kActiveShift + dut)));
    const BusAddr control = fpga_plan::RegisterAddr(kRegControl);
    bus_detail::Write<u16>(control, static_cast<u16>(bus_detail::Read<u16>(control) | kControlSingleSocket));
}

void SimHost::GangSelect(u8 dutMask)
{
    const BusAddr control = fpga_plan::RegisterAddr(kRegControl);
    bus_detail::Write<u16>(control, static_cast<u16>(bus_detail::Read<u16>(control) & ~kControlSingleSocket));
    ActiveMaskWrite(dutMask);
}

u8 SimHost::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    m_misCompares.push_back({op, dutMask, address, data});
    const u8 left = static_cast<u8>(ActiveDuts() & ~dutMask & 0xFu);
    ActiveMaskWrite(left);
    return left != 0 ? 1 : 0;
}

bool SimHost::BlockOpMapGet(u32 map, u32 block)
{
    if (map > 1 || block >= m_blockMaps[map].size()) {
        return false;
    }
    return m_blockMaps[map][block];
}

void SimHost::BlockOpMapSet(u32 map, u32 block, bool selected)
{
    if (map <= 1 && block < m_blockMaps[map].size()) {
        m_blockMaps[map][block] = selected;
    } else {
        ++m_mapRefused;
    }
}

void* SimHost::MemAlloc(u32 bytes)
{
    if (m_memFailCount != 0) {
        if (m_memFailAfter == 0) {
            --m_memFailCount;
            return nullptr;
        }
        --m_memFailAfter;
    }
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        return nullptr;
    }
    m_memBlocks[block] = bytes;
    m_memLive += bytes;
    m_memPeak = std::max(m_memPeak, m_memLive);
    return block;
}

void SimHost::MemFree(void* block)
{
    auto it = m_memBlocks.find(block);
    if (it == m_memBlocks.end()) {
        if (block != nullptr) {
            ++m_badFrees;
        }
        return;
    }
    m_memLive -= it->second;
    m_memBlocks.erase(it);
    std::free(block);
}

bool SimHost::SpecialFeatureGet(const char* name, u32* value)
{
    m_optionsAsked.insert(name);
    auto it = m_options.find(name);
    if (it == m_options.end()) {
        return false;
    }
    *value = it->second;
    return true;
}

bool SimHost::SpecialFeatureTextGet(const char* name, const char** text)
{
    m_optionsAsked.insert(name);
    auto it = m_optionTexts.find(name);
    if (it == m_optionTexts.end()) {
        return false;
    }
    *text = it->second.c_str();
    return true;
}

void SimHost::ExceptionThrow(u32 code, u16 line, const char* file, const char* text)
{
    HostException error(code, line, file != nullptr ? file : "", text != nullptr ? text : "");
    // The raise itself is only traced: a caller in the module may still catch it.
    dbgprintf("host: %s\n", error.what());
    m_lastException = error;
    throw error;
}

void SimHost::SocketStateSet(u32 state, u32 socket)
{
    if (socket < 1 || socket > 4) {
        return;
    }
    const u8 bit = static_cast<u8>(1u << DutOfSocket(socket));
    if (state == kSocketOut) {
        ActiveMaskWrite(static_cast<u8>(ActiveDuts() & ~bit));
    } else if (state == kSocketIn) {
        ActiveMaskWrite(static_cast<u8>(ActiveDuts() | bit));
    }
}

u32 SimHost::SocketStateGet(u32 socket)
{
    if (socket < 1 || socket > 4) {
        return 0;
    }
    return (ActiveDuts() >> DutOfSocket(socket)) & 1u;
}

u32 SimHost::WorkSpaceGet(void** buffer)
{
    *buffer = m_workSpace.empty() ? nullptr : m_workSpace.data();
    return static_cast<u32>(m_workSpace.size());
}

u32 SimHost::ImageDataRead(u64 offset, void** buffer, u32 length)
{
    if (buffer == nullptr || *buffer == nullptr || offset >= m_image.size()) {
        return 0;
    }
    const u32 count = static_cast<u32>(std::min<u64>(length, m_image.size() - offset));
    std::memcpy(*buffer, m_image.data() + offset, count);
    return count;
}

bool SimHost::MassStorageControl(u32 cmd, u64* mode, u64* position, u64* extra)
{
    return m_massStorage != nullptr && m_massStorage->Control(cmd, mode, position, extra);
}
