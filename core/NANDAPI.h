// The NAND hardware layer: the engine's one view of the FPGA NAND controller. It finds the
// controller's registers through the host, checks the FPGA build, routes the NAND control pins,
// moves data to all sockets at once and compares what they return. The accelerated builds add
// the program/verify sequencer over the FPGA's block RAM, the Kelvory build streaming from the
// host's mass storage; both live in this class too.
#pragma once

#include "AlgorithmTypes.h"
#include "PinTypes.h"
#include "ProgAPI.h"
#include "platform/RegPtr.h"
#include "platform/Types.h"

#include <new>

// FPGA builds by the low 16 bits of register 12. Below 8 is refused, 8-4095 is the standard
// FPGA, any other value from 4096 up that is not one of these is used as a standard FPGA.
enum FPGA_BUILD_E : u16 {
    FPGA_BUILD_STANDARD_MIN = 8,
    FPGA_BUILD_STANDARD_MAX = 4095,
    FPGA_BUILD_NANDX16_TSOP = 0x1601,
    FPGA_BUILD_ACCELERATED_1 = 0x2A01,
    FPGA_BUILD_ACCELERATED_2 = 0x2A02,
    FPGA_BUILD_KELVORY = 0x4B01,
};

// Set-up of the sequencer, filled by the engine (24 bytes, zeroed first).
struct NAND_API_PARMS {
    u32 page_words;          // main plus spare words
    u32 addr_cycles;         // 3 to 5
    u32 data_width;          // 8 or 16
    u32 wait_states;
    u8 two_byte_read;        // the read command takes a second byte
    u8 reserved[3];
    u32 busy_poll_delay_us;
};
static_assert(sizeof(NAND_API_PARMS) == 24, "NAND_API_PARMS is a 24-byte record");

// Register ids and fixed addresses of the controller (hardware facts).
namespace nand_hw {
constexpr u32 kRegDutAddr[4] = {0, 1, 2, 3};
constexpr u32 kRegPin = 4;
constexpr u32 kRegControl = 5;
constexpr u32 kRegPerDutSelect = 7;
constexpr u32 kRegLegacySetup = 8;
constexpr u32 kRegLegacySetup2 = 9;
constexpr u32 kRegVersion = 12;
constexpr u32 kRegDutRead[4] = {13, 14, 15, 16};
constexpr u32 kRegRouting = 21;
constexpr u32 kRegAddrMode = 26;

// Controller block, offsets from the base (register 4's address with its low 16 bits cleared).
constexpr u32 kSmStatus = 0x80;
constexpr u32 kSmConfig = 0x84;
constexpr u32 kSmCount = 0x88;
constexpr u32 kSmCompareResult = 0x8C;
constexpr u32 kSmSwitchMask1 = 0x90;
constexpr u32 kSmSwitchMask2 = 0x94;
constexpr u32 kSmSwitchMask3 = 0x98;
constexpr u32 kSmPinRouting = 0xA0;
constexpr u32 kSmBitError = 0xA4;
constexpr u32 kSmExtPins = 0xA8;
constexpr u32 kSmBusyWait = 0xAC;
constexpr u32 kKelvPageRamStart = 0xB0;
constexpr u32 kKelvPageRamAddr = 0x250;
constexpr u32 kBram = 0x10000;
constexpr u32 kBramKelvory = 0x18000;
constexpr u32 kAddrBram = 0x12000;
constexpr u32 kAddrBramSet2 = 0x20;  // bytes from the first set
constexpr u32 kBram3 = 0x14000;
constexpr u32 kBram3Kelvory = 0x1A400;
constexpr u32 kBramLowRevSecondPage = 0x1000;  // bytes from the page buffer, revision 3 and below

constexpr BusAddr kMassStorageCtl = 0xFA800218u;
constexpr BusAddr kKelvByteCount1 = 0xFA800228u;
constexpr BusAddr kKelvByteCount2 = 0xFA800240u;
constexpr BusAddr kKelvPageRam = 0xFA824000u;
constexpr u32 kKelvPageRamBytes = 0x4800;
constexpr u32 kKelvPageRamHalfBytes = 0x2400;
constexpr BusAddr kBoardTimer = 0xFA20099Cu;

// Sequencer status and control bits.
constexpr u32 kSmBusy = 1u << 0;
constexpr u32 kSmStatusMask = 0xFF;
constexpr u32 kSmDutTimeoutMask = 0xF0;
constexpr u32 kSmStartProgram = 1u << 8;
constexpr u32 kSmStartBlank = 1u << 9;
constexpr u32 kSmStartCompare = 1u << 10;
constexpr u32 kSmReset = 1u << 16;
constexpr u32 kSmDataFromMassStorage = 1u << 17;
// Configuration bits.
constexpr u32 kSmCfgAddrCyclesMask = 0x7;
constexpr u32 kSmCfgTwoByteRead = 1u << 4;
constexpr u32 kSmCfgInterleavedVerify = 1u << 5;
constexpr u32 kSmCfgBusShift = 8;
constexpr u32 kSmCfgBusMask = 0x700;
constexpr u32 kSmCfgWaitShift = 12;
constexpr u32 kSmCfgWaitMask = 0x7000;
// Count register bits.
constexpr u32 kSmCountMask = 0xFFFF;
constexpr u32 kSmCountHalfOffsetShift = 16;
constexpr u32 kSmCountHalfOffsetMask = 0x1FFF0000u;
constexpr u32 kSmCountSecondHalf = 1u << 29;
// Mass-storage control bits.
constexpr u32 kMsBusy = 1u << 10;
constexpr u32 kMsError1 = 1u << 11;
constexpr u32 kMsError2 = 1u << 12;
constexpr u32 kMsError3 = 1u << 13;
constexpr u32 kMsCurrentHalf = 1u << 14;
constexpr u32 kMsStart = 1u << 17;
constexpr u32 kMsAddrWrap = 1u << 23;
constexpr u32 kMsPagesShift = 24;
constexpr u32 kMsPagesMask = 0x3F000000u;
constexpr u32 kMsMuxMask = 0xC0000000u;
constexpr u32 kMsMuxMode2 = 1u << 31;
constexpr u32 kMsSectorBytes = 512;
} // namespace nand_hw

// 1 << (pin - 160) for the address-line pins A0-A31, else 0.
u32 GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    // ---- lifetime: the object lives in an aligned-buffer arena block ----
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;
    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    // ---- set-up ----
    // 0 = done, 1 = no host.
    int Initialize(FlashProgAPI* host, bool legacy);
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void RestoreHWDefaults();
    void SetFPGADefaults();
    void SM_InitNandParameters(NAND_API_PARMS* parms);
    [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    bool SpeedUpInstalled() const { return m_bAccelerated != 0; }
    bool IsDUTSpecificCESupported() const { return m_bAccelerated != 0 && m_FPGARevision > 4; }
    bool IsKelvorySupported() const { return m_KelvoryRevision >= 2; }

    // ---- pins and latches ----
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle with a byte of its own for each DUT.
    void AddrWriteSet(const u16 bytes[4]);
    void SetDataPins(u16 value, bool write);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 mask);
    void ExtPinEnable(bool on);

    // ---- data ----
    void DataWriteBuff8(const u8* data, u32 count);
    void DataWriteBuff16(const u16* data, u32 count);
    // Bit i set: DUT i differed somewhere (0 = all active DUTs matched).
    u16 DataCompareBuff8(const u8* data, u32 count);
    u16 DataCompareBuff16(const u16* data, u32 count);
    // Counting forms: bit i set when DUT i has more than `allowed` bit errors; firstOver (null or
    // four words) gets k | count << 24 at the word k where DUT i went over.
    u16 DataCompareBuff8(const u8* data, u32 count, int allowed, u32* firstOver);
    u16 DataCompareBuff16(const u16* data, u32 count, int allowed, u32* firstOver);

    // ---- sequencer ----
    void SM_Clear();
    void SM_SetNandAddr(const u32 words[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void CopyData2BRAM(const u8* data, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 count, bool second);
    int SM_DataCompareBuff8(u32 count, bool second, bool blank);
    // Bits i and i + 4 for each DUT that failed (0 = all passed).
    u8 SM_ProgData_GetResult();
    // The DUT bits that differed or timed out (0 = all passed).
    u8 SM_VerData_GetResult();

    // ---- Kelvory streaming ----
    void Kelvory_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramOffset, bool blank, bool setByteCounts,
                         bool second);
    void Kelvory_CopyBRAMBuffer(u8* dst, u32 bytes, u32 ramAddress, bool setByteCounts);
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool half);
    void SD_MassStorageSetNumPages(int pages);
    void SD_MassStorageWaitDone();
    void Kelvory_MassStorageSetBRAMAddr(u32 address);
    void Kelvory_SetBRAM_Mux(int mode);
    void Kelvory_MassStorageSetAddrWrapMode(bool on);
    int Kelvory_MassStorageGetCurrentBRAMBuffer();
    void Kelvory_DataInputSel(int input);
    void Kelvory_Reset();

    // ---- self-tests (accelerated builds, at Initialize) ----
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // ---- state, in the order the layer keeps it; the engine drives the ports directly ----
    RegPtr<u16> m_SingleSktPort_p;
    RegPtr<u16> m_GangPort_p;
    RegPtr<u16> m_ComparePort_p;
    RegPtr<u32> m_PinReg_p;              // register 4
    RegPtr<u16> m_DutAddrReg_p[4];       // registers 0-3
    RegPtr<u16> m_DutReadReg_p[4];       // registers 13-16
    RegPtr<u16> m_PerDutSelectReg_p;     // register 7
    RegPtr<u16> m_AddrModeReg_p;         // register 26
    RegPtr<u16> m_RoutingReg_p;          // register 21, upper 16 bits
    RegPtr<u32> m_LegacySetupReg_p;      // register 8
    RegPtr<u32> m_LegacySetup2Reg_p;     // register 9
    RegPtr<u16> m_ControlReg_p;          // register 5

    // Controller block and fixed addresses.
    RegPtr<u32> m_SM_STATUS_REG_p;
    RegPtr<u32> m_SM_CONFIG_REG_p;
    RegPtr<u32> m_SM_START_ADDR_REG_p;   // count register
    RegPtr<u32> m_SM_COMP_Q_REG_p;
    RegPtr<u32> m_SM_SWITCH_MASK1_REG_p;
    RegPtr<u32> m_SM_SWITCH_MASK2_REG_p;
    RegPtr<u32> m_SM_SWITCH_MASK3_REG_p;
    RegPtr<u32> m_SM_PIN_ROUTING_REG_p;
    RegPtr<u32> m_SM_BITERR_REG_p;
    RegPtr<u32> m_SM_EXT_PIN_REG_p;
    RegPtr<u32> m_SM_BUSYWAIT_REG_p;
    RegPtr<u32> m_KELV_PAGE_RAM_START_REG_p;
    RegPtr<u32> m_KELV_PAGE_RAM_ADDR_REG_p;
    RegPtr<u32> m_FPGA_BRAM_p;
    RegPtr<u32> m_FPGA_ADDR_BRAM_p;
    RegPtr<u32> m_FPGA_BRAM3_p;
    RegPtr<u32> m_MS_CTRL_REG_p;
    RegPtr<u32> m_KELV_BYTECOUNT1_REG_p;
    RegPtr<u32> m_KELV_BYTECOUNT2_REG_p;
    RegPtr<u32> m_KELV_PAGE_RAM_p;
    RegPtr<u16> m_BoardTimer_p;

    u32 m_SwitchFlags = 0;
    u32 m_SwitchFlags2 = 0;
    u32 m_DataMask = 0;
    u32 m_ALEBit = 0;
    u32 m_CLEBit = 0;
    FlashProgAPI* m_flashapi_p = nullptr;
    PIN_NAME_E m_PinCE{};
    PIN_NAME_E m_PinWE{};
    PIN_NAME_E m_PinRE{};
    PIN_NAME_E m_PinALE{};
    PIN_NAME_E m_PinCLE{};
    u16 m_FPGAVersion = 12;
    u8 m_FPGARevision = 0;
    u8 m_KelvoryRevision = 0;
    u8 m_DataWidth = 8;
    u8 m_bLegacy = 0;
    u8 m_bAccelerated = 0;
    // Figures of SM_InitNandParameters.
    u32 m_SecondHalfOffset = 0;   // bus units, count register bits 16-28
    u32 m_KelvoryHalfSize = 0;    // bus units

private:
    bool IsKelvoryBuild() const { return m_FPGAVersion == FPGA_BUILD_KELVORY; }
    bool IsAcceleratedBuild() const
    {
        return m_FPGAVersion == FPGA_BUILD_ACCELERATED_1 || m_FPGAVersion == FPGA_BUILD_ACCELERATED_2;
    }
    void RegistersFind();
    void BuildCheck();
    void PinsRouteAccelerated(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinsRouteLegacy(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle);
    void SequencerCountSet(u32 count, bool second);
    u32 SequencerWait(u32 polls);
    u32 SequencerResultDecode(u32 status, const char* const texts[3]);
    void MassStorageCtlSet(u32 clear, u32 set);
    void KelvoryByteCountsSet(u32 bytes);
    template <typename T>
    u16 CompareCounting(const T* data, u32 count, int allowed, u32* firstOver, u16 bitMask);
};
