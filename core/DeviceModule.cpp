// Device module MTI_29C8GAZBJA_TFBGA137: Micron NAND, 16-bit bus, 8192 blocks of 64 pages of
// 1024 main and 32 spare words, ID words 0x2C and 0xB3, on-chip ECC.
#include "DeviceModule.h"

#include <array>

namespace {
constexpr u32 kBlocks = 8192;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kMainWords = 1024;
constexpr u32 kSpareWords = 32;
constexpr u32 kBlockWords = kPagesPerBlock * (kMainWords + kSpareWords);  // 67,584

// Adapter number of this build's socket adapter.
constexpr u32 kAdapterNumber = 0x0000053C;

constexpr std::array<DEVPINS, DEVICE_NUM_PINS> BuildPins()
{
    std::array<DEVPINS, DEVICE_NUM_PINS> pins{};
    u32 n = 0;
    for (u32 i = 0; i < 98; ++i) {
        pins[n++] = {31, 0};
    }
    for (u32 code : {187u, 189u, 8u, 10u, 12u, 188u}) {
        pins[n++] = {code, 1};
    }
    for (u32 code = 32; code <= 39; ++code) {
        pins[n++] = {code, 4};
    }
    for (u32 code = 96; code <= 103; ++code) {
        pins[n++] = {code, 4};
    }
    for (u32 i = 0; i < 2; ++i) {
        pins[n++] = {1, 10};
    }
    for (u32 i = 0; i < 8; ++i) {
        pins[n++] = {3, 11};
    }
    return pins;
}
constexpr auto kPins = BuildPins();
static_assert(kPins[DEVICE_NUM_PINS - 1].kind == 11, "all 130 pin entries are filled");

constexpr std::array<DEVSECTORS, DEVICE_NUM_SECTORS> BuildSectors()
{
    std::array<DEVSECTORS, DEVICE_NUM_SECTORS> sectors{};
    for (u32 k = 0; k < DEVICE_NUM_SECTORS; ++k) {
        sectors[k] = {k * kBlockWords, k * kBlockWords + kBlockWords - 1};
    }
    return sectors;
}
constexpr auto kSectors = BuildSectors();

template <typename T, std::size_t N>
void CopyTable(T (&dst)[N], const std::array<T, N>& src)
{
    for (std::size_t i = 0; i < N; ++i) {
        dst[i] = src[i];
    }
}

struct TableInit {
    TableInit()
    {
        CopyTable(_pins, kPins);
        CopyTable(_sects, kSectors);
    }
};
} // namespace

DEVPARMS _parms = {
    1,                  // host word
    kAdapterNumber,
    {100, 0},
    0x002C,             // id_word1
    0x00B3,             // id_word2
    16,                 // bus width
    0,
    {33, 0, 0, 0},
    DEVICE_NUM_SECTORS,
    DEVICE_NUM_PINS,
    180,                // supply 1
    800,                // supply 2
    160,                // supply 3
    0,
    30000,              // erase poll count
    750,                // program poll count
    3,
    0x8000,             // factory mark in column 0
    1,                  // nand_flags: large page
    0,                  // reset_flags
    0,                  // algo_flags
    {},
};

DEVPINS _pins[DEVICE_NUM_PINS];
DEVSECTORS _sects[DEVICE_NUM_SECTORS];
static TableInit s_tableInit;

StdNandParamsPins alg_params = {
    kBlocks, kBlocks, kPagesPerBlock, 160, kMainWords, kSpareWords,
    3,    // ale_style
    30,   // read_timeout
    500,  // reset_timeout
    10, PIN_A27, PIN_A28, PIN_A29, 8, 0,
    nullptr,
    0,
    0,
};

u16 default_BBmark_16bitsmallpage[DEFAULT_BBMARK_CODES] = {2, 0, 0, 0, 0, 0, 15};

u8 bDisable_Kelvory = 0;
