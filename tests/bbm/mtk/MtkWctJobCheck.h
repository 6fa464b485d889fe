// What the whole jobs of the MTK WCT/SE2/CS5 schemes share: the device and image geometry, the
// partition options, and the feature-set-2 job with its list block, reservations and FS area,
// which every generation lays out alike.
#pragma once

#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "bbm/mtk/MtkJobSupport.h"
#include "support/MtkWctFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mtk_wct_job {

using namespace mtk_format;
using namespace scheme_job;
using mtk_job::PagesOnce;
using mtk_job::ReadOf;
using Bytes = std::vector<u8>;
constexpr u32 NONE = 0xFFFFFFFFu;
// A device of 544 blocks: the module allows 136 bad blocks and programs 408 logical blocks.
constexpr u32 kDevice = 544;
constexpr u32 kLast = kDevice - 1;
inline const mtk_wct::ImageGeom kGeom{kMainBytes, kSpareBytes, kPages, true};

inline std::set<u32> SetOf(const std::vector<u32>& v) { return {v.begin(), v.end()}; }

inline u32 Of(const std::map<u32, u32>& map, u32 logical)
{
    const auto it = map.find(logical);
    return it != map.end() ? it->second : NONE;
}

struct Part {
    u32 start;
    u32 size;
    u32 attribute;
    u32 maxBlks;
};

inline std::vector<std::string> PartitionOptions(const std::vector<Part>& parts)
{
    std::vector<std::string> options = {"Max Partitions=" + std::to_string(parts.size())};
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i) + " ";
        options.push_back(n + "Start=" + std::to_string(parts[i].start));
        options.push_back(n + "Size=" + std::to_string(parts[i].size));
        options.push_back(n + "Attribute=" + std::to_string(parts[i].attribute));
        options.push_back(n + "Max Blks=" + std::to_string(parts[i].maxBlks));
    }
    return options;
}

// FMD 4, feature set 2, on four sockets: the code partitions, the list block, the reservations
// and the FS area with its pattern blocks per socket; one socket whose bad blocks leave a
// partition no room fails alone.
inline void CheckFeatureSet2Job(u32 scheme)
{
    // Partition 0 (2-3) lands on block 0; partition 1 (4) holds the list block; partition 2
    // (5-7) reserves 6 blocks, partition 3 (8-10, a mapping table) lies behind them; the gap
    // 11-15 stays off. 8 FS blocks from logical 16 on the two regions from physical block 32,
    // the pattern blocks 24 and 25, the placement values in page 1 of block 26.
    const std::vector<Part> parts = {{2, 2, 0, 0}, {4, 1, 0x01, 0}, {5, 3, 0x01, 6}, {8, 3, 0x01, 0}};
    const std::vector<u32> values = {0, 1, 2, 3, 240, 241, 242, 243};
    const u64 tableAt = 26 * kGeom.BlockBytes() + kPageBytes;
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = kDevice;
    // Socket 2: code and FS blocks; socket 3: region 0's first block; socket 4: four bad blocks
    // in partition 2's reservation leave partition 3 no room behind it.
    job.bad = {{1, {}}, {2, {3, 33}}, {3, {6, 7, 32}}, {4, {4, 5, 6, 7}}};
    job.options = PartitionOptions(parts);
    for (const std::string o : {"Feature set=2", "FMD Version=0", "ECC Version=0", "FielSystem Start Block=16",
                                "FielSystem Start Physical Block=32", "FileSystem Physical number of Blocks=512"}) {
        job.options.push_back(o);
    }
    job.options.push_back("Map Table Offset=" + std::to_string(tableAt));
    std::vector<u32> table = {static_cast<u32>(values.size())};
    table.insert(table.end(), values.begin(), values.end());
    auto lay = [&](Bytes& image) { mtk_wct::PutRaw(image, kGeom, tableAt, mtk_wct::LE32s(table)); };
    job.setUp = [&](SimProgrammer& sim) { lay(sim.host.ImageBytes()); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 2 on DUT4")) << run.out;

    Bytes image = ImageBytes(job);
    lay(image);
    std::map<u32, std::map<u32, u32>> maps;
    for (u32 socket = 1; socket <= 3; ++socket) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        std::map<u32, u32>& m = maps[socket];
        for (u32 l = 2; l < 5; ++l) {
            m[l] = GoodFrom0(l - 2, bad);
        }
        auto behind = [&](u32 first, u32 size, u32 from) {
            const std::vector<u32> good = GoodIn(from, from + 16, bad);
            for (u32 k = 0; k < size; ++k) {
                m[first + k] = good[k];
            }
        };
        behind(5, 3, m[4] + 1);
        behind(8, 3, m[5] + 6);
        const auto fs = FsLayout({16, 8, 2, 32}, values, bad);
        ASSERT_TRUE(fs.has_value());
        m.insert(fs->begin(), fs->end());
    }
    const SparePlace place{kMainBytes, kSpareBytes, true, 4, true};
    Expectation e;
    e.readBlocks = 64;
    e.blocks = {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    e.physical = [&](u32 socket, u32 logical) { return Of(maps[socket], logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const std::map<u32, u32>& m = maps[socket];
        auto rebuilt = [&](const Bytes& source, const std::function<void(Bytes&)>& fields, bool fs = false, u32 value = 0) {
            Bytes b = Exchanged(source);
            fields(b);
            Layout1(b, place, fs, value);
            return Exchanged(b);
        };
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        if (logical == 2 && page == 0) {
            return rebuilt(imagePage, [&](Bytes& b) { HeaderPage(b, {Of(m, 3), 0, 0, 0, 0, 0}); });
        }
        if (logical == 4 && page == 0) {
            return rebuilt(imagePage, [](Bytes& b) { ListHeaderPage(b); });
        }
        if (logical == 4 && page == 1) {
            return rebuilt(imagePage, [&](Bytes& b) {
                std::vector<std::optional<std::array<u32, 3>>> entries(14);
                entries[0] = std::array<u32, 3>{Of(m, 5), Of(m, 7), Of(m, 5) + 5};
                entries[1] = std::array<u32, 3>{Of(m, 8), Of(m, 10), Of(m, 10)};
                SpacePage(b, 2, entries);
            });
        }
        if (logical == 4 && page == 2) {
            return rebuilt(imagePage, [&](Bytes& b) {
                std::vector<ListRecord> records = {{Of(m, 5), "ENFB"}, {Of(m, 8), "ENFB"}};
                records.resize(10, {0, nullptr});
                ListPage(b, records, 2, 4);
            });
        }
        if (logical == 8 && page == 0) {
            return rebuilt(imagePage, [&](Bytes& b) { MappingPage(b, {Of(m, 9), Of(m, 10), NONE}); });
        }
        if ((logical == 24 || logical == 25) && page == 0) {
            const u32 first = logical == 24 ? 32 : 288;
            const std::vector<u32> bad = job.BadOf(socket);
            const u32 value = 12 + static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) {
                                  return b >= first && b < first + 256;
                              }));
            return rebuilt(PageOf(image, kPageBytes, 26, 0), [&](Bytes& b) { PatternPage(b, value); }, true, value);
        }
        return imagePage;
    };
    PagesOnce(e);
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        const u32 physical = Of(maps[socket], logical);
        return ReadOf(job, run, e, socket, physical == NONE ? kLast : physical, page);
    };
    CheckDevices(job, run, e, {4});
    // Hand-worked, socket 3: region 0's pattern block is 33 (32 is bad) with the value 13, its
    // first FS block 34; partition 3 starts 6 blocks behind partition 2's block 3, at 9.
    EXPECT_EQ(GetLE(&Exchanged(DeviceBytes(run, 3, 33, 0))[64], 4), 13u);
    EXPECT_EQ(DeviceBytes(run, 3, 34, 5), PageOf(image, kPageBytes, 16, 5));
    EXPECT_EQ(DeviceBytes(run, 3, 9, 5), PageOf(image, kPageBytes, 8, 5));
}

} // namespace mtk_wct_job
