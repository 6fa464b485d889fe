// The programmer firmware's services object, simulated: options by exact name, the event log,
// errors raised as HostException (one debug line each; only a raise that leaves the module's
// call counts against the job: the job runner and the tests catch it there), socket failures
// and states, block operation maps (a change applies at once; a commit only counts), memory with
// accounting and injectable refusal, work space, the image, job info, host flags, supplies, pins,
// delays on the simulated clock and an injectable stop request.
#pragma once

#include "ProgAPI.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The host's mass storage, served by the FPGA model's streaming port when there is one.
class MassStorageService {
public:
    virtual ~MassStorageService() = default;
    virtual bool Control(u32 cmd, u64* mode, u64* position, u64* extra) = 0;
};

class SimHost final : public FlashProgAPI {
public:
    struct MisCompareReport {
        AlgorithmTypes::DEV_OP_E op;
        u8 dutMask;
        u32 address;
        u16 data;
    };
    struct SupplyCall {
        int supply;
        u16 level;
        u8 flag;
    };
    struct PinCall {
        std::string what;  // "level", "configure", "group", "hw", "outputs"
        u32 pin;
        u32 a;
        u32 b;
    };

    explicit SimHost(u32 deviceBlocks = 8192);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- settings of the simulated host ----
    void OptionSet(const std::string& name, u32 value) { m_options[name] = value; }
    void OptionTextSet(const std::string& name, const std::string& text) { m_optionTexts[name] = text; }
    void OptionClear(const std::string& name);
    // Options asked for by the module, number or text.
    const std::set<std::string>& OptionsAsked() const { return m_optionsAsked; }
    void OptionsAskedClear() { m_optionsAsked.clear(); }

    void ImageSet(std::vector<u8> image) { m_image = std::move(image); }
    const std::vector<u8>& Image() const { return m_image; }
    // The host's own image bytes, for the windows it hands out.
    std::vector<u8>& ImageBytes() { return m_image; }
    void WorkSpaceResize(u32 bytes) { m_workSpace.assign(bytes, 0); }
    void JobOpSet(u32 op) { m_jobInfo[0] = op; }
    void JobTypeSet(u32 type) { m_jobType = type; }
    void HostFlagSet(u32 flag, bool value) { m_hostFlags[flag] = value; }
    void InfoTextSet(u32 id, const std::string& text) { m_infoTexts[id] = text; }
    // The next `count` MemAlloc calls after `after` more succeed fail (count 0 = no failure).
    void MemAllocFailAfter(u32 after, u32 count = 1);
    // SysEvtChk answers "stop" from its n-th call on (1 = the first; 0 = never).
    void StopAtPoll(u32 n) { m_stopAtPoll = n; m_polls = 0; }
    // Called at every SysEvtChk, before it answers (none: an empty function).
    void PollObserverSet(std::function<void()> observer) { m_pollObserver = std::move(observer); }
    void MassStorageAttach(MassStorageService* service) { m_massStorage = service; }
    // Puts every socket back in the operation (mask of DUTs 0-3).
    void ActiveDutsSet(u8 dutMask);
    // Single-socket mode for a read: DUT `dut` alone in the operation and behind the single-socket port.
    void SingleSocketSelect(u8 dut);
    // Gang mode again with the DUTs of the mask.
    void GangSelect(u8 dutMask);

    // ---- what the module did ----
    const std::vector<std::string>& EventLog() const { return m_eventLog; }
    std::string EventLogText() const;
    void EventLogClear() { m_eventLog.clear(); }
    const std::vector<MisCompareReport>& MisCompares() const { return m_misCompares; }
    void MisComparesClear() { m_misCompares.clear(); }
    const std::vector<SupplyCall>& SupplyCalls() const { return m_supplies; }
    const std::vector<PinCall>& PinCalls() const { return m_pins; }
    u32 MemLiveBlocks() const { return static_cast<u32>(m_memBlocks.size()); }
    u64 MemLiveBytes() const { return m_memLive; }
    u64 MemPeakBytes() const { return m_memPeak; }
    u32 MemBadFrees() const { return m_badFrees; }
    u32 BlockOpMapCommits() const { return m_commits; }
    // BlockOpMapSet calls for a map or block the host does not have (ignored).
    u32 BlockOpMapRefused() const { return m_mapRefused; }
    u32 Polls() const { return m_polls; }
    std::optional<HostException> LastException() const { return m_lastException; }
    u8 ActiveDuts() const;
    // Last level set on a pin (pins never set are low).
    u8 PinLevel(u32 pin) const { return pin < m_pinLevels.size() ? m_pinLevels[pin] : 0; }
    // Last level of supply 1; before any supply call the devices count as powered.
    std::optional<u16> Supply1Level() const { return m_supply1Level; }

    // ---- FlashProgAPI ----
    void Supply1Set(u16 level, u8 flag) override
    {
        m_supplies.push_back({1, level, flag});
        m_supply1Level = level;
    }
    void Supply2Set(u16 level, u8 flag) override { m_supplies.push_back({2, level, flag}); }
    void Supply3Set(u16 level, u8 flag) override { m_supplies.push_back({3, level, flag}); }
    void PinLevelSet(u32 pin, u8 level, u32, u32) override
    {
        m_pins.push_back({"level", pin, level, 0});
        if (pin < m_pinLevels.size()) {
            m_pinLevels[pin] = level;
        }
    }
    int SysEvtChk() override;
    void PinConfigure(u32 pin, u32 mode, u32 level) override { m_pins.push_back({"configure", pin, mode, level}); }
    void DelayLong(u32 count) override;
    void DelayShort(u32 count) override;
    BusAddr AuxAddrGet() override;
    BusAddr GangSktBaseAddrGet() override;
    BusAddr CompareAddrGet() override;
    BusAddr CompareMaskAddrGet() override;
    const char* InfoTextGet(u32 id) override;
    bool HostFlagGet(u32 flag) override;
    BusAddr SingleSktBaseAddrGet() override;
    void PinGroupInit(u32 group) override { m_pins.push_back({"group", group, 0, 0}); }

    u8 MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) override;
    bool BlockOpMapGet(u32 map, u32 block) override;
    void BlockOpMapSet(u32 map, u32 block, bool selected) override;
    void HwSettingSet(int setting) override { m_pins.push_back({"hw", static_cast<u32>(setting), 0, 0}); }
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* block) override;
    bool SpecialFeatureGet(const char* name, u32* value) override;
    bool SpecialFeatureTextGet(const char* name, const char** text) override;
    void EventLogPost(const char* line) override { m_eventLog.emplace_back(line != nullptr ? line : ""); }
    bool PinExists(u32) override { return true; }
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) override;
    void SocketStateSet(u32 state, u32 socket) override;
    u32* JobInfoGet() override { return m_jobInfo; }
    u32 SocketStateGet(u32 socket) override;
    u32 WorkSpaceGet(void** buffer) override;
    u32 ImageDataRead(u64 offset, void** buffer, u32 length) override;
    void ReadPhaseMark(u32) override {}
    BusAddr RegisterAddrGet(u32 id) override;
    void ScanDoneSet(bool done) override { m_scanDone = done; }
    void OutputsEnable(bool enable) override { m_pins.push_back({"outputs", enable ? 1u : 0u, 0, 0}); }
    u32 BlockOpMapCommit() override { return ++m_commits; }
    u32 JobTypeGet() override { return m_jobType; }
    bool MassStorageControl(u32 cmd, u64* mode, u64* position, u64* extra) override;

private:
    void ActiveMaskWrite(u8 dutMask);

    std::map<std::string, u32> m_options;
    std::map<std::string, std::string> m_optionTexts;
    std::set<std::string> m_optionsAsked;
    std::vector<std::string> m_eventLog;
    std::vector<MisCompareReport> m_misCompares;
    std::vector<SupplyCall> m_supplies;
    std::vector<PinCall> m_pins;
    std::map<void*, u32> m_memBlocks;
    u64 m_memLive = 0;
    u64 m_memPeak = 0;
    u32 m_badFrees = 0;
    u32 m_memFailAfter = 0;
    u32 m_memFailCount = 0;
    std::vector<bool> m_blockMaps[2];
    u32 m_commits = 0;
    u32 m_mapRefused = 0;
    std::vector<u8> m_image;
    std::vector<u8> m_workSpace;
    u32 m_jobInfo[8] = {};
    u32 m_jobType = AlgorithmTypes::JOB_TYPE_PROGRAM;
    std::map<u32, bool> m_hostFlags;
    std::map<u32, std::string> m_infoTexts;
    std::array<u8, 256> m_pinLevels{};
    std::optional<u16> m_supply1Level;
    u32 m_stopAtPoll = 0;
    u32 m_polls = 0;
    std::function<void()> m_pollObserver;
    bool m_scanDone = false;
    MassStorageService* m_massStorage = nullptr;
    std::optional<HostException> m_lastException;
};
