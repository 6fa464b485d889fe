// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the controller schemes that repeat a layout with another page
// code: the Monahans relocation table protected by the Atmel code ("Monahans with AtmelECC"),
// left to the device's on-chip ECC ("Monahans with InternalECC") or protected below a block
// option ("Monahans with InternalECC V2"), and the ICERA header copies with the 52-bit chunk
// code ("BBM ICERA 4bit ECC"), per socket byte for byte.
#include "support/ControllerJobCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace controller_job;

// ---- the Monahans relocation table ----

// The Atmel code of every sector as the buffer holds it, its six bytes from spare byte 40 + 6j:
// on a 16-bit bus in buffer order 1, 0, 3, 2, 5, 4, or 0 to 5 with "ECC Byte Swap Enable".
void AtmelPlaced(std::vector<u8>& device, u32 busWidth, bool inOrder)
{
    const u32 wordSize = busWidth / 8;
    std::vector<u8> buffer = mon::BufferOrder(device, wordSize);
    for (u32 j = 0; j < 4; ++j) {
        const std::array<u8, 6> ecc = mon::AtmelCode(&buffer[512 * j]);
        for (u32 m = 0; m < 6; ++m) {
            buffer[kMainBytes + 40 + 6 * j + (wordSize == 2 && !inOrder ? m ^ 1 : m)] = ecc[m];
        }
    }
    device = mon::DeviceOrder(buffer, wordSize);
}
void Atmel(std::vector<u8>& device, u32 busWidth) { AtmelPlaced(device, busWidth, false); }
void AtmelSwapped(std::vector<u8>& device, u32 busWidth) { AtmelPlaced(device, busWidth, true); }

// The room of the device's on-chip ECC, spare bytes 16j + 8 to 16j + 15, erased.
void OnChipRoom(std::vector<u8>& device, u32)
{
    for (u32 j = 0; j < 4; ++j) {
        std::fill(device.begin() + kMainBytes + 16 * j + 8, device.begin() + kMainBytes + 16 * j + 16, 0xFF);
    }
}

class MonahansCodeJobTest : public ::testing::TestWithParam<MonahansJob> {};

TEST_P(MonahansCodeJobTest, TablePageOnEverySocketAndBadBlocksRelocated) { CheckMonahansJob(GetParam()); }

// Three reserved blocks and the table page's code on, with the scheme's own options behind.
std::vector<std::string> MonOptions(std::vector<std::string> more = {})
{
    more.insert(more.begin(), {"MON: Number of Reserved blocks=3", "Spare area=1"});
    return more;
}

// Replacements downward from the top: socket 1's block 3 on 15; socket 3's 5 on 15, its 14 skipped.
// With the device's on-chip ECC on for any block to program the engine programs without its
// sequencer.
const char* const kOnChipOn = "Disable Kelvory as On-Chip ECC enabled.";
const MonahansJob kMonahansJobs[] = {
    {"Atmel", 201, MonOptions(), {3, 16, true}, 16, Atmel},
    {"Atmel8bit", 201, MonOptions(), {3, 16, true}, 8, Atmel},
    {"AtmelByteSwap", 201, MonOptions({"ECC Byte Swap Enable=1"}), {3, 16, true}, 16, AtmelSwapped},
    {"Internal", 230, MonOptions(), {3, 16, true}, 16, OnChipRoom, kOnChipOn},
    // On-chip ECC from block 1 (the default): block 0's table page carries the 6-byte code.
    {"InternalV2", 233, MonOptions(), {3, 16, true}, 16, SixByte, kOnChipOn},
    {"InternalV2OnChipFrom0", 233, MonOptions({"OMAP ECC Block Cnt=0"}), {3, 16, true}, 16, OnChipRoom, kOnChipOn},
};

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansCodeJobTest, ::testing::ValuesIn(kMonahansJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the ICERA header copies with the 52-bit chunk code ----

const IceraScheme kIcera4bit = {240, icera::PageCode52, true};

TEST(Icera4bitJob, HeaderCopiesBootCopiesAndPartitionsPerSocket)
{
    const JobRun run = CheckIceraHeaderCopiesJob(kIcera4bit);
    // Bytes 56-59 of the header: the last block of boot copy 3, 6 on socket 1 (block 3 is bad),
    // 5 on socket 3 (no bad block before it).
    for (const auto& [socket, last] : {std::pair<u32, u32>{1, 6}, {3, 5}}) {
        for (u32 copy = 0; copy < kHeaders; ++copy) {
            const std::vector<u8> header = mon::DeviceOrder(DeviceBytes(run, socket, copy, 0), 2);
            EXPECT_EQ(std::vector<u8>(header.begin() + 56, header.begin() + 60), (std::vector<u8>{static_cast<u8>(last), 0, 0, 0}))
                << "socket " << socket << " copy " << copy;
        }
    }
}

TEST(Icera4bitJob, BitmapPagesReadBackGiveTheBadBlocks) { CheckIceraBitmapReadBackJob(kIcera4bit); }

TEST(Icera4bitJob, FreshDevicesFailTheTableScanWithDetectionOne) { CheckIceraFreshDevicesJob(kIcera4bit); }

// One stored parity byte of socket 3's second bitmap page altered: the scheme takes none of the
// tables, and the engine falls back to the factory marks (none here) on every socket.
TEST(Icera4bitJob, AlteredBitmapParityFallsBackToTheFactoryMarks)
{
    const std::map<u32, std::set<u32>> tables = {{1, {3}}, {2, {}}, {3, {7, 11}}, {4, {10, 13}}};
    const JobRun run = IceraBitmapJob(kIcera4bit, tables, [](u32 socket, u32 copy, std::vector<u8>& device) {
        kIcera4bit.code(device);
        if (socket == 3 && copy == 1) {
            device[kMainBytes + 16 + 9] ^= 0x10;
        }
    });
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    EXPECT_TRUE(run.Printed("BB_TableAnalyzeResult ECC mismatch!")) << run.out;
    EXPECT_TRUE(run.Printed("Use BBMARK_DEFAULT BB mark style As error met")) << run.out;
    CheckIceraDevices(kIcera4bit, IceraJob(kIcera4bit), run, [](u32) { return std::set<u32>{}; }, {});
}

} // namespace
