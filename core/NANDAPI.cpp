// NAND hardware layer: lifetime, FPGA build checks, pin routing, latches and the CPU data path.
#include "NANDAPI.h"

#include "LM_Phapi.h"
#include "NANDAPI_Internal.h"

#include <bit>
#include <cstdlib>
#include <cstdio>

using namespace nand_hw;
using nand_hw_detail::kFile;

namespace {
// Pin register: legacy-mode CE bits (0 = selected) and data direction.
constexpr u32 kPinLegacyCeMask = 0x0000000Fu;
constexpr u32 kPinDataDirection = 1u << 6;
// Register 8: legacy set-up.
constexpr u32 kLegacySetupSet = 0x3F;
// Bits 6 and 7. Bit 6 is also kLegacyDataDirection, so the legacy set-up leaves the direction bit
// low and SetDataPins raises it around a single access.
constexpr u32 kLegacySetupClear = 0xC0;
constexpr u32 kLegacyDataDirection = 1u << 6;
constexpr u32 kLegacySetup2Clear = 0x3;
constexpr u16 kAddrModeLegacy = 1u << 8;
constexpr u16 kControlExtPins = 1u << 14;
constexpr u16 kPerDutAll = 0xFFFF;
// Words staged per run of the counting compare.
constexpr u32 kCompareRunWords = 256;

// Legacy-mode routing.
constexpr u32 kLegacyCleBit = 16;
constexpr u32 kLegacyAleBit = 32;
// Bits 4 to 7. The CLE and ALE values above are bits 4 and 5 of the same group, matching PIN_A4
// and PIN_A5, which PinsRouteLegacy insists on.
constexpr u32 kLegacySwitchFlags = 240;

// Routing register codes for RE on A27 and WE on A26.
constexpr u16 kRoutingReKeep = 0xF000;
constexpr u16 kRoutingReA27 = 0x0800;
constexpr u16 kRoutingWeKeep = 0xFC00;
// The keep mask for WE spares bits 10 to 15 and so preserves the RE code 0x0800, while the RE mask
// clears bits 0 to 11 and would wipe this code. RE must therefore be routed before WE: 0x0000
// becomes 0x0800, then 0x0900.
constexpr u16 kRoutingWeA26 = 0x0100;

constexpr u32 kPinGroupNand = 16;
// PinConfigure modes.
constexpr u32 kPinModeOutput = 1;
constexpr u32 kPinModeStrobe = 4;

constexpr u32 Bit(u32 n) { return 1u << n; }

// External pin register: the nibble of each pin, and the nibbles the control register's pin-group
// bits enable.
struct ExtPinShift {
    PIN_NAME_E pin;
    u32 shift;
};
// Pin 4 and PIN_CE share the nibble at bit 16, so setting one sets the other.
constexpr ExtPinShift kExtPinShifts[] = {
    {static_cast<PIN_NAME_E>(4), 16}, {PIN_CE, 16}, {static_cast<PIN_NAME_E>(26), 20},
    {static_cast<PIN_NAME_E>(225), 0}, {static_cast<PIN_NAME_E>(226), 4}, {static_cast<PIN_NAME_E>(227), 8},
    {static_cast<PIN_NAME_E>(228), 12},
};
struct ExtPinGroup {
    u16 controlBit;
    u32 pins;
};
// The pin masks are the nibbles of kExtPinShifts seen from the control register: bit 2 stands for
// the nibble at 16, bits 3 to 6 for those at 0 to 12, and bit 15 for the one at 20. A change in
// one table needs the same change in the other.
constexpr ExtPinGroup kExtPinGroups[] = {
    {1u << 2, 0xF0000}, {1u << 3, 0xF}, {1u << 4, 0xF0}, {1u << 5, 0xF00}, {1u << 6, 0xF000}, {1u << 15, 0xF00000},
};
} // namespace

// PIN_A18 gives 0x40000. The 0 for a pin outside the address lines doubles as the failure mark
// that PinsRouteAccelerated tests for.
u32 GetAdxRegValue(PIN_NAME_E pin)
{
    return pin >= PIN_A0 && pin <= PIN_A31 ? 1u << (pin - PIN_A0) : 0u;
}

// ---- lifetime ----

NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    // The arena hands out raw storage, so the object is built in place. When no block is given the
    // caller gets null and no constructor runs.
    void* place = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return place != nullptr ? new (place) NANDHardwareAPI() : nullptr;
}

void NANDHardwareAPI::DeleteObj()
{
    // The destructor still writes hardware registers through the members, so it has to run before
    // the block goes back. The arena works last in, first out, so this object must be the newest
    // live block at that point.
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI() = default;

NANDHardwareAPI::~NANDHardwareAPI()
{
    // Without a host no register was found: nothing to restore.
    if (m_flashapi_p != nullptr) {
        RestoreHWDefaults();
    }
}

// Needs a host, since it goes through m_flashapi_p unchecked. Initialize returns early on a null
// host, before any step that can raise.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text)
{
    m_flashapi_p->ExceptionThrow(code, line, file, text);
    // The host's raise unwinds its call into the module; it never comes back here.
    std::abort();
}

// ---- set-up ----

int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy)
{
    // Stored before the host check; InitPins later chooses the pin routing by it.
    m_bLegacy = legacy ? 1 : 0;
    m_flashapi_p = host;
    if (host == nullptr) {
        return 1;
    }
    // The order matters: BuildCheck reads the version through the host and derives the Kelvory RAM
    // addresses from m_PinReg_p, and it sets the flag that SpeedUpInstalled tests below.
    RegistersFind();
    BuildCheck();
    LM_Phapi::SetFPGAAccessWS(-1);
    if (SpeedUpInstalled()) {
        FPGARegisterTest();
    }
    return 0;
}

void NANDHardwareAPI::RegistersFind()
{
    FlashProgAPI& host = *m_flashapi_p;
    m_SingleSktPort_p = RegPtr<u16>(host.SingleSktBaseAddrGet());
    m_GangPort_p = RegPtr<u16>(host.GangSktBaseAddrGet());
    m_ComparePort_p = RegPtr<u16>(host.CompareAddrGet());
    m_PinReg_p = RegPtr<u32>(host.RegisterAddrGet(kRegPin));
    for (int i = 0; i < 4; ++i) {
        m_DutAddrReg_p[i] = RegPtr<u16>(host.RegisterAddrGet(kRegDutAddr[i]));
    }
    for (int i = 0; i < 4; ++i) {
        m_DutReadReg_p[i] = RegPtr<u16>(host.RegisterAddrGet(kRegDutRead[i]));
    }
    m_PerDutSelectReg_p = RegPtr<u16>(host.RegisterAddrGet(kRegPerDutSelect));
    m_AddrModeReg_p = RegPtr<u16>(host.RegisterAddrGet(kRegAddrMode));
    // The routing codes are the upper half of the 32-bit register: its first u16 on a big-endian bus.
    m_RoutingReg_p = RegPtr<u16>(host.RegisterAddrGet(kRegRouting));
    m_LegacySetupReg_p = RegPtr<u32>(host.RegisterAddrGet(kRegLegacySetup));
    m_LegacySetup2Reg_p = RegPtr<u32>(host.RegisterAddrGet(kRegLegacySetup2));
    m_ControlReg_p = RegPtr<u16>(host.RegisterAddrGet(kRegControl));

    // The controller block shares the upper 16 address bits of the pin register. With that
    // register at 0x12340010 the base would be 0x12340000 and the status register 0x12340080.
    const BusAddr base = m_PinReg_p.Address() & 0xFFFF0000u;
    m_SM_STATUS_REG_p = RegPtr<u32>(base + kSmStatus);
    m_SM_CONFIG_REG_p = RegPtr<u32>(base + kSmConfig);
    m_SM_START_ADDR_REG_p = RegPtr<u32>(base + kSmCount);
    m_SM_COMP_Q_REG_p = RegPtr<u32>(base + kSmCompareResult);
    m_SM_SWITCH_MASK1_REG_p = RegPtr<u32>(base + kSmSwitchMask1);
    m_SM_SWITCH_MASK2_REG_p = RegPtr<u32>(base + kSmSwitchMask2);
    m_SM_SWITCH_MASK3_REG_p = RegPtr<u32>(base + kSmSwitchMask3);
    m_SM_PIN_ROUTING_REG_p = RegPtr<u32>(base + kSmPinRouting);
    m_SM_BITERR_REG_p = RegPtr<u32>(base + kSmBitError);
    m_SM_EXT_PIN_REG_p = RegPtr<u32>(base + kSmExtPins);
    m_SM_BUSYWAIT_REG_p = RegPtr<u32>(base + kSmBusyWait);
    m_KELV_PAGE_RAM_START_REG_p = RegPtr<u32>(base + kKelvPageRamStart);
    m_KELV_PAGE_RAM_ADDR_REG_p = RegPtr<u32>(base + kKelvPageRamAddr);
    // Addresses for the builds other than Kelvory; BuildCheck moves this pointer and
    // m_FPGA_BRAM3_p once it recognises that build.
    m_FPGA_BRAM_p = RegPtr<u32>(base + kBram);
    m_FPGA_ADDR_BRAM_p = RegPtr<u32>(base + kAddrBram);
    m_FPGA_BRAM3_p = RegPtr<u32>(base + kBram3);
    m_MS_CTRL_REG_p = RegPtr<u32>(kMassStorageCtl);
    m_KELV_BYTECOUNT1_REG_p = RegPtr<u32>(kKelvByteCount1);
    m_KELV_BYTECOUNT2_REG_p = RegPtr<u32>(kKelvByteCount2);
    m_KELV_PAGE_RAM_p = RegPtr<u32>(kKelvPageRam);
    m_BoardTimer_p = RegPtr<u16>(kBoardTimer);
}

void NANDHardwareAPI::BuildCheck()
{
    char text[160];
    // The low 16 bits are the build and the top 8 the revision; bits 16 to 23 are dropped. For
    // example 0x05002A01 is build 0x2A01, revision 5.
    const u32 version = *RegPtr<u32>(m_flashapi_p->RegisterAddrGet(kRegVersion));
    m_FPGAVersion = static_cast<u16>(version & 0xFFFFu);
    m_FPGARevision = static_cast<u8>(version >> 24);
    // Both are cleared first so that a repeated Initialize does not carry over the result of an
    // earlier check. A build that matches no branch below keeps these zeros and runs
    // unaccelerated.
    m_KelvoryRevision = 0;
    m_bAccelerated = 0;
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    fc_printf("%s", text);
    m_flashapi_p->EventLogPost(text);

    if (m_FPGAVersion < FPGA_BUILD_STANDARD_MIN) {
        std::snprintf(text, sizeof text,
                      "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                      m_FPGAVersion);
        m_flashapi_p->EventLogPost(text);
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "wrong FPGA version");
    }
    if (m_FPGAVersion <= FPGA_BUILD_STANDARD_MAX) {
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", m_FPGAVersion);
        m_flashapi_p->EventLogPost(text);
    } else if (m_FPGAVersion == FPGA_BUILD_NANDX16_TSOP) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGAVersion);
        m_flashapi_p->EventLogPost(text);
    } else if (IsAcceleratedBuild()) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_FPGAVersion,
                      m_FPGARevision);
        m_flashapi_p->EventLogPost(text);
        m_bAccelerated = 1;
        if (m_FPGARevision < 3) {
            // The flag goes down before the raise, so a later RestoreHWDefaults on this object
            // leaves the sequencer registers alone.
            m_bAccelerated = 0;
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_FPGARevision);
            fc_printf("%s", text);
            ExceptionThrow(EXC_ASSERT, __LINE__, kFile, text);
        }
    } else if (IsKelvoryBuild()) {
        // The revision moves to its own field and m_FPGARevision becomes 0. That keeps
        // IsDUTSpecificCESupported false on this build, as it needs a revision above 4, although
        // SpeedUpInstalled is true.
        m_KelvoryRevision = m_FPGARevision;
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using Nand-Kelvory FPGA (0x%X; revision %d)\n", m_FPGAVersion,
                      m_KelvoryRevision);
        m_flashapi_p->EventLogPost(text);
        m_bAccelerated = 1;
        if (m_KelvoryRevision < 2) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_KelvoryRevision);
            fc_printf("%s", text);
            ExceptionThrow(EXC_ASSERT, __LINE__, kFile, text);
        }
        const BusAddr base = m_PinReg_p.Address() & 0xFFFF0000u;
        m_FPGA_BRAM_p = RegPtr<u32>(base + kBramKelvory);
        m_FPGA_BRAM3_p = RegPtr<u32>(base + kBram3Kelvory);
    }
}

// Runs from the destructor as well, and needs a host because it uses m_flashapi_p and the
// registers found through it.
void NANDHardwareAPI::RestoreHWDefaults()
{
    LM_Phapi::SetNandLegacyMode(false);
    LM_Phapi::SetFPGAAccessWS(-1);
    m_flashapi_p->HwSettingSet(0);
    *m_AddrModeReg_p &= static_cast<u16>(~kAddrModeLegacy);
    // The switch masks and the sequencer are touched just on accelerated builds, the same
    // condition under which Initialize tests them.
    if (SpeedUpInstalled()) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_PinCE = ce;
    m_PinWE = we;
    m_PinRE = re;
    m_PinALE = ale;
    m_PinCLE = cle;
    // The routing methods OR their bits into these flags, so a second InitPins must start from
    // zero or it would keep the pins of the previous call.
    m_SwitchFlags = 0;
    m_SwitchFlags2 = 0;
    *m_SM_PIN_ROUTING_REG_p = 0;
    m_flashapi_p->PinGroupInit(kPinGroupNand);

    if (m_bLegacy) {
        PinsRouteLegacy(we, re, ale, cle);
    } else {
        // Also taken by standard builds outside legacy mode; the method itself separates the two
        // by SpeedUpInstalled.
        PinsRouteAccelerated(we, re, ale, cle);
    }
    // Idle levels: both latches low, chip enable and the two strobes high, so the devices are
    // deselected and nothing is latched. The final clearing of the latch bits relies on the values
    // set by the routing above.
    m_flashapi_p->PinConfigure(ale, kPinModeOutput, PIN_LEVEL_LOW);
    m_flashapi_p->PinConfigure(cle, kPinModeOutput, PIN_LEVEL_LOW);
    m_flashapi_p->PinConfigure(ce, kPinModeOutput, PIN_LEVEL_HIGH);
    m_flashapi_p->PinConfigure(we, kPinModeStrobe, PIN_LEVEL_HIGH);
    m_flashapi_p->PinConfigure(re, kPinModeStrobe, PIN_LEVEL_HIGH);
    *m_PinReg_p &= ~(m_CLEBit | m_ALEBit);
}

void NANDHardwareAPI::PinsRouteLegacy(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle)
{
    LM_Phapi::SetNandLegacyMode(true);
    *m_LegacySetupReg_p = (*m_LegacySetupReg_p | kLegacySetupSet) & ~kLegacySetupClear;
    *m_LegacySetup2Reg_p &= ~kLegacySetup2Clear;
    *m_AddrModeReg_p |= kAddrModeLegacy;
    m_CLEBit = kLegacyCleBit;
    m_ALEBit = kLegacyAleBit;
    m_SwitchFlags = kLegacySwitchFlags;
    m_SwitchFlags2 = 0;
    // Legacy mode has one fixed wiring; the pins are arguments just to confirm that the caller
    // expects the same one.
    if (we != PIN_A6 || re != PIN_A7 || ale != PIN_A5 || cle != PIN_A4) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, nullptr);
    }
}

void NANDHardwareAPI::PinsRouteAccelerated(PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale, PIN_NAME_E cle)
{
    // Plain numbers, because the codes 5, 9, 6 and 10 are compared without enumerator names.
    const u32 re_code = re;
    const u32 we_code = we;
    if (re_code == 5 || re_code == 9) {
        m_SwitchFlags2 |= Bit(0);
    } else if (re == PIN_A27) {
        *m_RoutingReg_p = static_cast<u16>((*m_RoutingReg_p & kRoutingReKeep) + kRoutingReA27);
        m_SwitchFlags |= Bit(27);
        *m_SM_PIN_ROUTING_REG_p |= Bit(22);
    } else {
        ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
    }
    if (we_code == 6 || we_code == 10) {
        m_SwitchFlags2 |= Bit(1);
    } else if (we == PIN_A26) {
        *m_RoutingReg_p = static_cast<u16>((*m_RoutingReg_p & kRoutingWeKeep) + kRoutingWeA26);
        m_SwitchFlags |= Bit(26);
    } else {
        ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
    }

    // Without the sequencer any address line can serve as ALE or CLE, and the latch bits stay out
    // of m_SwitchFlags. With it, the choice below narrows to A18, A28 or A30 for ALE and A17 or
    // A29 for CLE.
    if (!SpeedUpInstalled()) {
        m_ALEBit = GetAdxRegValue(ale);
        if (m_ALEBit == 0) {
            ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
        }
        m_CLEBit = GetAdxRegValue(cle);
        if (m_CLEBit == 0) {
            ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        }
        return;
    }
    if (ale == PIN_A18) {
        m_ALEBit = Bit(18);
    } else if (ale == PIN_A28) {
        m_ALEBit = Bit(28);
        *m_SM_PIN_ROUTING_REG_p |= Bit(25);
    } else if (ale == PIN_A30) {
        m_ALEBit = Bit(30);
        *m_SM_PIN_ROUTING_REG_p |= Bit(29);
    } else {
        ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
    }
    m_SwitchFlags |= m_ALEBit;
    if (cle == PIN_A17) {
        m_CLEBit = Bit(17);
    } else if (cle == PIN_A29) {
        m_CLEBit = Bit(29);
        *m_SM_PIN_ROUTING_REG_p |= Bit(26) | Bit(27);
    } else {
        ExceptionThrow(EXC_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
    }
    // With RE on A27, WE on A26, ALE on A18 and CLE on A17 the flags end as 0x0C060000.
    m_SwitchFlags |= m_CLEBit;
}

// ---- pins and latches ----

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    if (m_bLegacy && pin == PIN_CE) {
        // Selecting pulls down the CE bits of the active DUTs alone: mask 0x5 clears bits 0 and 2
        // and leaves 1 and 3 as they were. Deselecting raises all four, so a DUT that left the
        // active mask while selected is released too.
        const u32 duts = LM_Phapi::ActiveDUTMaskGet() & kPinLegacyCeMask;
        if (level == PIN_LEVEL_LOW) {
            *m_PinReg_p &= ~duts;
        } else if (level == PIN_LEVEL_HIGH) {
            *m_PinReg_p |= kPinLegacyCeMask;
        } else {
            ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
        }
        return;
    }
    m_flashapi_p->PinLevelSet(pin, static_cast<u8>(level), 0, 0);
}

// The latch bit comes from InitPins; until that has run it is 0 and the call changes no pin.
// SetALE works the same way.
void NANDHardwareAPI::SetCLE(bool on)
{
    if (on) {
        *m_PinReg_p |= m_CLEBit;
    } else {
        *m_PinReg_p &= ~m_CLEBit;
    }
}

void NANDHardwareAPI::SetALE(bool on)
{
    if (on) {
        *m_PinReg_p |= m_ALEBit;
    } else {
        *m_PinReg_p &= ~m_ALEBit;
    }
}

// The bytes wait in the per-DUT registers, and one gang-port write with ALE high strobes them all
// in; the 0 written there is not the address. Per-DUT selection must be on before that write, and
// the former selection returns after ALE has dropped.
void NANDHardwareAPI::AddrWriteSet(const u16 bytes[4])
{
    for (int i = 0; i < 4; ++i) {
        *m_DutAddrReg_p[i] = bytes[i];
    }
    const u16 saved = *m_PerDutSelectReg_p;
    *m_PerDutSelectReg_p = kPerDutAll;
    SetALE(true);
    *m_GangPort_p = 0;
    SetALE(false);
    *m_PerDutSelectReg_p = saved;
    for (int i = 0; i < 4; ++i) {
        *m_DutAddrReg_p[i] = 0;
    }
}

void NANDHardwareAPI::SetDataPins(u16 value, bool write)
{
    if (!m_bLegacy) {
        return;
    }
    *m_PinReg_p |= kPinDataDirection;
    *m_LegacySetupReg_p |= kLegacyDataDirection;
    // A read is made for its bus cycle and its result discarded, so value has no effect then. The
    // legacy direction bit is high just for this access, while the one in the pin register stays
    // set.
    if (write) {
        *m_GangPort_p = value;
    } else {
        (void)m_GangPort_p[0].Get();
    }
    *m_LegacySetupReg_p &= ~kLegacyDataDirection;
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 mask)
{
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    }
    const ExtPinShift* found = nullptr;
    for (const ExtPinShift& entry : kExtPinShifts) {
        if (entry.pin == pin) {
            found = &entry;
        }
    }
    if (found == nullptr) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, nullptr);
    }
    // PIN_CE with mask 0x5 gives 0x50000. The mask must stay within 4 bits, as anything higher
    // lands in the nibble of another pin.
    const u32 bits = static_cast<u32>(mask) << found->shift;
    if (level == PIN_LEVEL_LOW) {
        *m_SM_EXT_PIN_REG_p &= ~bits;
    } else if (level == PIN_LEVEL_HIGH) {
        *m_SM_EXT_PIN_REG_p |= bits;
    } else {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, nullptr);
    }
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    if (!IsDUTSpecificCESupported()) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    }
    if (!on) {
        *m_ControlReg_p &= static_cast<u16>(~kControlExtPins);
        return;
    }
    // The pins of the groups already on in the control register start high, and the levels are
    // written before the enable bit hands the pins over. Control 0x8004, bits 15 and 2, gives
    // 0xFF0000.
    const u16 control = *m_ControlReg_p;
    u32 pins = 0;
    for (const ExtPinGroup& group : kExtPinGroups) {
        if ((control & group.controlBit) != 0) {
            pins |= group.pins;
        }
    }
    *m_SM_EXT_PIN_REG_p = pins;
    *m_ControlReg_p |= kControlExtPins;
}

// ---- data ----

void NANDHardwareAPI::DataWriteBuff8(const u8* data, u32 count)
{
    // Each byte is widened to the 16-bit port, so the upper half of the bus carries 0.
    for (u32 k = 0; k < count; ++k) {
        *m_GangPort_p = data[k];
    }
}

void NANDHardwareAPI::DataWriteBuff16(const u16* data, u32 count) { (*m_GangPort_p).RepeatWrite(data, count); }

u16 NANDHardwareAPI::DataCompareBuff8(const u8* data, u32 count)
{
    u16 result = 0;
    // The expected byte must reach the compare port before the gang-port read that returns the
    // mismatch bits for it. The loop does not stop at a mismatch, and a count of 0 returns 0, the
    // same as a match.
    for (u32 k = 0; k < count; ++k) {
        *m_ComparePort_p = data[k];
        result |= *m_GangPort_p;
    }
    return result;
}

// Each word to the compare port, then the gang port's mismatch bits for it.
u16 NANDHardwareAPI::DataCompareBuff16(const u16* data, u32 count)
{
    u16 result = 0;
    for (u32 k = 0; k < count;) {
        u16 mismatch = 0;
        // The step covers the words handled, including the mismatching one. If word 9 differs, k
        // moves on by 10 and the next run starts at word 10.
        k += WriteReadUntil(*m_ComparePort_p, data + k, count - k, *m_GangPort_p, mismatch);
        result |= mismatch;
    }
    return result;
}

// Fast runs find the words where some DUT differs, and just those words are read back per DUT to
// count wrong bits. allowed must be 0 or more: with a negative limit each DUT would count as
// already over and never get its result bit.
template <typename T>
u16 NANDHardwareAPI::CompareCounting(const T* data, u32 count, int allowed, u32* firstOver, u16 bitMask)
{
    int errors[4] = {0, 0, 0, 0};
    u16 result = 0;
    // Staging widens bytes to 16 bits, so both element types share the same run of port accesses.
    u16 staged[kCompareRunWords];
    for (u32 first = 0; first < count; first += kCompareRunWords) {
        // A count of 600 is handled as runs of 256, 256 and 88 words.
        const u32 run = count - first < kCompareRunWords ? count - first : kCompareRunWords;
        for (u32 j = 0; j < run; ++j) {
            staged[j] = data[first + j];
        }
        // The words up to the next mismatch in one run of compare-port writes and gang-port reads.
        for (u32 j = 0; j < run;) {
            u16 mismatch = 0;
            j += WriteReadUntil(*m_ComparePort_p, staged + j, run - j, *m_GangPort_p, mismatch);
            if (mismatch == 0) {
                continue;
            }
            // j already points past the mismatching word: first 256 and j 10 mean word 265 of the
            // data, held at staged[9].
            const u32 k = first + j - 1;
            const u16 expected = staged[j - 1];
            for (int i = 0; i < 4; ++i) {
                // A DUT past its limit is no longer counted, which keeps its firstOver entry at
                // the word where it first went over.
                if ((mismatch & (1u << i)) == 0 || errors[i] > allowed) {
                    continue;
                }
                const u16 word = *m_DutReadReg_p[i];
                // The mask drops bus lines that carry no data: word 0x12F0 against 0x00F1 with
                // mask 0x00FF leaves 0x01, one error.
                errors[i] += std::popcount(static_cast<unsigned>((word ^ expected) & bitMask));
                if (errors[i] > allowed) {
                    result |= static_cast<u16>(1u << i);
                    if (firstOver != nullptr) {
                        // Word 265 with 5 errors is stored as 0x05000109. The index has 24 bits,
                        // so k must stay below 0x1000000. Entries of DUTs that never go over are
                        // not written, so the caller should read them by the result bits.
                        firstOver[i] = k | static_cast<u32>(errors[i]) << 24;
                    }
                }
            }
        }
    }
    return result;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* data, u32 count, int allowed, u32* firstOver)
{
    // The upper byte is left out, since the staged bytes have zeros there and whatever the read
    // register holds in it would count as errors.
    return CompareCounting(data, count, allowed, firstOver, 0x00FF);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u16* data, u32 count, int allowed, u32* firstOver)
{
    return CompareCounting(data, count, allowed, firstOver, 0xFFFF);
}
