// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the MTK schemes: per socket, which physical blocks hold which image
// blocks, the pages each scheme builds with the bytes their formats define, what a read returns,
// and the socket each job fails with nothing written to it.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "bbm/mtk/MtkJobSupport.h"
#include "support/MtkFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace {

using namespace mtk_format;
using namespace scheme_job;
using mtk_job::PagesOnce;
using mtk_job::ReadOf;
using Bytes = std::vector<u8>;

// The x16 device: 1024 main words, so the File Trans schemes take the small-page spare placement.
const SparePlace kPlace{kMainBytes, kSpareBytes, false, 2};
constexpr u32 NONE = 0xFFFFFFFFu;

std::string PartitionOption(u32 index, const char* what, u32 value)
{
    return "MTK Partition " + std::to_string(index + 1) + " " + what + "=" + std::to_string(value);
}

struct Part {
    u32 start;
    u32 size;
    u32 codeFlag;
    u32 flag;
    u32 maxBlocks;
};

// All 16 partitions' options; `flag` is "MFlag" or "MRFlag", "Max blocks" only for FDM 4.5.
std::vector<std::string> PartitionOptions(const std::vector<Part>& parts, const char* flag, bool maxBlocks)
{
    std::vector<std::string> options;
    for (u32 i = 0; i < 16; ++i) {
        const Part p = i < parts.size() ? parts[i] : Part{NONE, 0, 0, 0, 0};
        options.push_back(PartitionOption(i, "Start", p.start));
        options.push_back(PartitionOption(i, "Size", p.size));
        options.push_back(PartitionOption(i, "CodeFlag", p.codeFlag));
        options.push_back(PartitionOption(i, flag, p.flag));
        if (maxBlocks) {
            options.push_back(PartitionOption(i, "Max blocks", p.maxBlocks));
        }
    }
    return options;
}

// The placement values at the first byte of `block`, as the x16 device holds them.
void PlacementTableSet(Bytes& image, u32 block, const std::vector<u32>& values)
{
    Bytes target(4 * values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
        PutLE(&target[4 * j], values[j], 4);
    }
    const Bytes device = Exchanged(target);
    std::copy(device.begin(), device.end(), image.begin() + static_cast<std::ptrdiff_t>(std::size_t{block} * kPages * kPageBytes));
}

std::set<u32> SetOf(const std::vector<u32>& v) { return {v.begin(), v.end()}; }

u32 Of(const std::map<u32, u32>& map, u32 logical)
{
    const auto it = map.find(logical);
    return it != map.end() ? it->second : NONE;
}

// A generated page: the image page in the target's order, laid, its spare finished, back in the
// device's order.
Bytes Built(const Bytes& imagePage, const std::function<void(Bytes&)>& lay, bool layout2, bool fs, u32 value, bool finish = true)
{
    Bytes b = Exchanged(imagePage);
    lay(b);
    if (finish && layout2) {
        Layout2(b, kPlace, fs);
    } else if (finish) {
        Layout1(b, kPlace, fs, value);
    }
    return Exchanged(b);
}

u32 BadIn(const std::vector<u32>& bad, u32 first, u32 end)
{
    return static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b >= first && b < end; }));
}

// ---- "MTK File Trans format" ----

TEST(MtkFileTransJob, CodeAndFsAreasPerSocketAndTheSocketWhoseValuesDoNotFitFailedAlone)
{
    // Code 0-11 (gap 12-15), FS 16-527 in two regions with 10 FS blocks (16-25), pattern blocks
    // 26 and 27, the placement table in image block 28.
    constexpr u32 kDevice = 544;
    constexpr u32 kLast = kDevice - 1;
    const std::vector<Part> parts = {{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {8, 4, 1, 1, 0}, {16, 512, 0, 10, 0}};
    const std::vector<u32> values = {0, 1, 2, 238, 239, 240, 243, 244, 300, 480};
    SchemeJob job;
    job.scheme = 99;
    job.deviceBlocks = kDevice;
    // Socket 2: code-area bad blocks; socket 3: the first blocks of region 0 and one of region 1;
    // socket 4: eight in region 1, so that value 480 lies past its FS area.
    job.bad = {{1, {}}, {2, {2, 9}}, {3, {16, 17, 300}}, {4, {280, 281, 282, 283, 284, 285, 286, 287}}};
    job.options = PartitionOptions(parts, "MFlag", false);
    // The pattern pages carry their code at spare word 0, where the factory mark lies.
    job.options.push_back("Check BB Marker In DataFile=0");
    job.setUp = [&](SimProgrammer& sim) { PlacementTableSet(sim.host.ImageBytes(), 28, values); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Image Error: FS placement value 480 of FS block 9 lies past the FS area on DUT4")) << run.out;

    Bytes image = ImageBytes(job);
    PlacementTableSet(image, 28, values);
    const FsArea fs{16, 10, 2, 16};
    std::map<u32, std::map<u32, u32>> maps;
    for (u32 socket = 1; socket <= 3; ++socket) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        for (u32 l = 0; l < 16; ++l) {
            maps[socket][l] = GoodFrom0(l, bad);
        }
        const auto fsMap = FsLayout(fs, values, bad);
        ASSERT_TRUE(fsMap.has_value());
        maps[socket].insert(fsMap->begin(), fsMap->end());
    }
    Expectation e;
    e.readBlocks = 64;
    e.blocks = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    e.physical = [&](u32 socket, u32 logical) { return Of(maps[socket], logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        const std::map<u32, u32>& m = maps[socket];
        auto control = [&](const std::function<void(Bytes&)>& lay) { return Built(imagePage, lay, false, false, 0); };
        if (logical == 0 && page == 0) {
            return control([&](Bytes& b) { HeaderPage(b, {Of(m, 1), Of(m, 2), Of(m, 3), 0, 0, 0}); });
        }
        if (logical == 4 && page == kPages - 1) {
            return control([&](Bytes& b) {
                std::vector<ListRecord> records = {{Of(m, 4), "ENFB"}, {Of(m, 8), "ENFB"}};
                records.resize(10, {0, nullptr});
                ListPage(b, records, 2, 2);
            });
        }
        if ((logical == 4 || logical == 8) && page == 0) {
            return control([&](Bytes& b) {
                MappingPage(b, {Of(m, logical + 1), Of(m, logical + 2), Of(m, logical + 3), Of(m, logical + 4)});
            });
        }
        if ((logical == 26 || logical == 27) && page == 0) {
            const std::vector<u32> bad = job.BadOf(socket);
            const u32 value = 12 + BadIn(bad, logical == 26 ? 16 : 272, logical == 26 ? 272 : 528);
            return Built(imagePage, [&](Bytes& b) { PatternPage(b, value); }, false, true, value);
        }
        return imagePage;
    };
    PagesOnce(e);
    // A read follows the map: the gap's blocks lie behind the code blocks, blocks past the
    // pattern blocks on the device's last block.
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        const u32 physical = Of(maps[socket], logical);
        return ReadOf(job, run, e, socket, physical == NONE ? kLast : physical, page);
    };
    CheckDevices(job, run, e, {4});
    // Hand-worked, socket 3: region 0's pattern block is 18 and its first FS block 19; the
    // pattern value of region 0 is 14, of region 1 13.
    EXPECT_EQ(GetLE(&Exchanged(DeviceBytes(run, 3, 18, 0))[64], 4), 14u);
    EXPECT_EQ(GetLE(&Exchanged(DeviceBytes(run, 3, 272, 0))[320], 4), 13u);
    EXPECT_EQ(DeviceBytes(run, 3, 19, 5), PageOf(image, kPageBytes, 16, 5));
}

// ---- "MTK NAND FDM 4.5" ----

TEST(MtkFdm45Job, ListBlockAndReservationsPerSocketOnTheSequencer)
{
    // Partition 1's block carries the list block; partition 2 reserves 10 blocks, partition 3
    // lies behind the reservation and partition 4 behind it; the gap 20-39 is switched off; one
    // FS region from 40 with 8 FS blocks, pattern block 48, placement table in block 49.
    constexpr u32 kDevice = 320;
    const std::vector<Part> parts = {{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {8, 4, 1, 2, 10}, {12, 6, 1, 1, 0},
                                     {18, 2, 1, 0, 3}, {40, 256, 0, 1, 8}};
    const std::vector<u32> values = {0, 1, 2, 3, 4, 5, 6, 7};
    SchemeJob job;
    job.scheme = 157;
    job.fpga = FpgaBuild::Accelerated;
    job.deviceBlocks = kDevice;
    // Socket 4: seven bad blocks inside partition 2's reservation leave no room for its blocks.
    job.bad = {{1, {}}, {2, {2, 9}}, {3, {13, 14, 21, 40}}, {4, {11, 12, 13, 14, 15, 16, 17}}};
    job.options = PartitionOptions(parts, "MRFlag", true);
    job.options.push_back("Feature set=0");
    job.options.push_back("Version=2");
    job.setUp = [&](SimProgrammer& sim) { PlacementTableSet(sim.host.ImageBytes(), 49, values); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 2 on DUT4")) << run.out;

    Bytes image = ImageBytes(job);
    PlacementTableSet(image, 49, values);
    std::map<u32, std::map<u32, u32>> maps;
    for (u32 socket = 1; socket <= 3; ++socket) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        std::map<u32, u32>& m = maps[socket];
        for (u32 l = 0; l < 8; ++l) {
            m[l] = GoodFrom0(l, bad);
        }
        auto lay = [&](u32 first, u32 size, u32 from) {
            const std::vector<u32> good = GoodIn(from, from + 64, bad);
            for (u32 k = 0; k < size; ++k) {
                m[first + k] = good[k];
            }
        };
        lay(8, 4, m[7] + 1);
        lay(12, 6, m[8] + 10);
        lay(18, 2, m[17] + 1);
        const auto fsMap = FsLayout({40, 8, 1, 40}, values, bad);
        ASSERT_TRUE(fsMap.has_value());
        m.insert(fsMap->begin(), fsMap->end());
    }
    Expectation e;
    e.readBlocks = 64;
    for (u32 l = 0; l < 49; ++l) {
        if (l < 20 || l >= 40) {
            e.blocks.push_back(l);
        }
    }
    e.physical = [&](u32 socket, u32 logical) { return Of(maps[socket], logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        const std::map<u32, u32>& m = maps[socket];
        auto control = [&](const std::function<void(Bytes&)>& lay) { return Built(imagePage, lay, true, false, 0); };
        if (logical == 0 && page == 0) {
            return control([&](Bytes& b) { HeaderPage(b, {Of(m, 1), Of(m, 2), Of(m, 3), 0, 0, 0}); });
        }
        if (logical == 4 && page == 0) {
            return Built(imagePage, [](Bytes& b) { ListHeaderPage(b); }, true, false, 0, false);
        }
        if (logical == 4 && page == 1) {
            return control([&](Bytes& b) {
                std::vector<std::optional<std::array<u32, 3>>> entries(14);
                entries[0] = std::array<u32, 3>{Of(m, 8), Of(m, 11), Of(m, 8) + 9};
                entries[1] = std::array<u32, 3>{Of(m, 12), Of(m, 17), Of(m, 17)};
                entries[2] = std::array<u32, 3>{Of(m, 18), Of(m, 19), Of(m, 18) + 2};
                SpacePage(b, 3, entries);
            });
        }
        if (logical == 4 && page == 2) {
            return control([&](Bytes& b) {
                std::vector<ListRecord> records = {{Of(m, 8), "RESB"}, {Of(m, 12), "ENFB"}, {Of(m, 18), nullptr}, {0, "ENFB"}};
                records.resize(10, {0, nullptr});
                ListPage(b, records, 3, 4);
            });
        }
        if (logical == 12 && page == 0) {
            return control([&](Bytes& b) {
                MappingPage(b, {Of(m, 13), Of(m, 14), Of(m, 15), Of(m, 16), Of(m, 17), Of(m, 18)});
            });
        }
        if (logical == 48 && page == 0) {
            const u32 value = 12 + BadIn(job.BadOf(socket), 40, 296);
            return Built(imagePage, [&](Bytes& b) { PatternPage(b, value); }, true, true, value);
        }
        return imagePage;
    };
    PagesOnce(e);
    // Unmapped blocks (the gap, past the table) read the device's erased last block.
    CheckDevices(job, run, e, {4});
    // Socket 2: partition 2 starts at 10 behind the bad block 9, partition 3 at 10 + 10.
    EXPECT_EQ(DeviceBytes(run, 2, 20, 7), PageOf(image, kPageBytes, 12, 7));
    EXPECT_EQ(DeviceBytes(run, 2, 10, 7), PageOf(image, kPageBytes, 8, 7));
}

// ---- "WSP NAND Training" ----

TEST(MtkWspJob, ReplacementsFromTheReservedAreaAndTheTablePairPerSocket)
{
    // 32 blocks, a list of 6 bytes (3 entries): the reserved area is 24-31, the tables on the two
    // highest good blocks.
    constexpr u32 kDevice = 32;
    constexpr u32 kRba = 24;
    SchemeJob job;
    job.scheme = 148;
    job.deviceBlocks = kDevice;
    job.imageBlocks = kDevice;
    // Socket 1: one replacement; socket 3: four bad blocks for a list of three; socket 4: a bad
    // block in the reserved area and the last block bad.
    job.bad = {{1, {3}}, {2, {}}, {3, {1, 2, 5, 9}}, {4, {7, 24, 26, 31}}};
    job.options = {"Bad Block Table Size=6", "Bit Mask Table Size=4", "Spare area=1"};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Bad block Table overflow : 4 bad blocks on DUT3")) << run.out;

    const Bytes image = ImageBytes(job);
    struct Plan {
        std::map<u32, u32> replacement;
        u32 nextFree = kRba;
        u32 table[2] = {};
    };
    std::map<u32, Plan> plans;
    for (u32 socket : {1u, 2u, 4u}) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        Plan& plan = plans[socket];
        const std::vector<u32> spare = GoodIn(kRba, kDevice, bad);
        u32 k = 0;
        for (u32 b : bad) {
            if (b < kRba) {
                plan.replacement[b] = spare[k++];
                plan.nextFree = spare[k - 1] + 1;
            }
        }
        const std::vector<u32> good = GoodIn(0, kDevice, bad);
        plan.table[0] = good[good.size() - 1];
        plan.table[1] = good[good.size() - 2];
    }
    Expectation e;
    e.readBlocks = kDevice;
    for (u32 l = 0; l < kRba; ++l) {
        e.blocks.push_back(l);
    }
    e.blocks.insert(e.blocks.end(), {30, 31});
    auto physical = [&](u32 socket, u32 logical) {
        const Plan& plan = plans[socket];
        if (logical >= kDevice - 2) {
            return plan.table[kDevice - 1 - logical];
        }
        const auto it = plan.replacement.find(logical);
        return it != plan.replacement.end() ? it->second : logical;
    };
    e.physical = physical;
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        if (logical < kDevice - 2 || !(page == 0 || page == 3 || page == 4)) {
            return imagePage;
        }
        Bytes b = Exchanged(imagePage);
        Bytes list(6, 0xFF);
        Bytes mask(4, 0xFF);
        u32 n = 0;
        for (u32 bad : job.BadOf(socket)) {
            if (bad < kRba) {
                PutLE(&list[2 * n++], bad, 2);
                mask[bad / 8] = static_cast<u8>(mask[bad / 8] & ~(1u << (bad % 8)));
            }
        }
        if (page == 0) {
            PutLE(&b[12], plans[socket].nextFree, 2);
        } else if (page == 3) {
            std::copy(mask.begin(), mask.end(), b.begin());
        } else {
            std::copy(list.begin(), list.end(), b.begin());
        }
        WspTableEcc(b, kMainBytes);
        return Exchanged(b);
    };
    PagesOnce(e);
    // The reserved area reads as itself: the replacements' contents where they went.
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        const u32 p = logical >= kRba && logical < kDevice - 2 ? logical : physical(socket, logical);
        return ReadOf(job, run, e, socket, p, page);
    };
    CheckDevices(job, run, e, {3});
    // Hand-worked, socket 4: 7 goes to 25 (24 is bad), the next free block is 26; the tables sit
    // on 30 and 29 below the bad last block.
    EXPECT_EQ(DeviceBytes(run, 4, 25, 9), PageOf(image, kPageBytes, 7, 9));
    const Bytes first = Exchanged(DeviceBytes(run, 4, 29, 0));
    EXPECT_EQ(GetLE(&first[12], 2), 26u);
    const Bytes listPage = Exchanged(DeviceBytes(run, 4, 30, 4));
    EXPECT_EQ(Bytes(listPage.begin(), listPage.begin() + 6), (Bytes{0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
