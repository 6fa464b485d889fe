// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the controller schemes: the Monahans relocation tables with their
// codes ("Monahans BBM", "Monahans with BCH ECC", "Boot Rom") and the ICERA header copies
// ("BBM ICERA"), per socket byte for byte, and the image blocks on the blocks each scheme chooses.
#include "ecc/Monahans_BCH.h"
#include "support/ControllerJobCheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace controller_job;

// ---- the Monahans relocation table ----

// The boot ROM's code, parity byte 29 - m at device spare byte 32 + m, over the page as the
// target reads it ("Monahans with BCH ECC") or as the buffer holds it ("Boot Rom").
void BchPlace(std::vector<u8>& device, const std::vector<u8>& message)
{
    u8 parity[30];
    CalBootRomEccBitSerial(message.data(), parity);
    for (u32 m = 0; m < 30; ++m) {
        device[kMainBytes + 32 + m] = parity[29 - m];
    }
}
void BchOverDevice(std::vector<u8>& device, u32) { BchPlace(device, device); }
void BchOverBuffer(std::vector<u8>& device, u32 busWidth) { BchPlace(device, mon::BufferOrder(device, busWidth / 8)); }

class MonahansJobTest : public ::testing::TestWithParam<MonahansJob> {};

TEST_P(MonahansJobTest, TablePageOnEverySocketAndBadBlocksRelocated) { CheckMonahansJob(GetParam()); }

const MonahansJob kMonahansJobs[] = {
    // Downward from the top: socket 1's block 3 on 15; socket 3's 5 on 15, its 14 skipped.
    {"Monahans", 108, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 16, SixByte},
    {"MonahansBch", 248, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 16, BchOverDevice},
    {"MonahansBch8bit", 248, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 8, BchOverDevice},
    // Upward from the area's start (13): socket 3's 5 on 13 and its 14 on 15.
    {"BootRomUpward", 225, {"RBA area: Number of blocks=3", "Reserved block direction=0"}, {3, 16, false}, 16,
     BchOverBuffer},
};

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansJobTest, ::testing::ValuesIn(kMonahansJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the ICERA header copies ----

const IceraScheme kIcera = {152, icera::PageCode16, false};

TEST(IceraJob, HeaderCopiesBootCopiesAndPartitionsPerSocket)
{
    const JobRun run = CheckIceraHeaderCopiesJob(kIcera);
    // Bytes 16-39 of socket 1's second header copy: the device's size (16 blocks), copy number 1,
    // and the boot copies at 2, 4, 5 and 6 (block 3 is bad).
    const std::vector<u8> header = mon::DeviceOrder(DeviceBytes(run, 1, 1, 0), 2);
    EXPECT_EQ(std::vector<u8>(header.begin() + 16, header.begin() + 40),
              (std::vector<u8>{16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
}

TEST(IceraJob, BitmapPagesReadBackGiveTheBadBlocks) { CheckIceraBitmapReadBackJob(kIcera); }

TEST(IceraJob, FreshDevicesFailTheTableScanWithDetectionOne) { CheckIceraFreshDevicesJob(kIcera); }

} // namespace
