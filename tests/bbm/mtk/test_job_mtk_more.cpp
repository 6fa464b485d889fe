// The whole job (erase, program, verify, read on four sockets with different factory bad blocks)
// of "MTK WCT/SE2/CS5 Style V306" (185) through the job runner, with the layout its generation
// adds: a U-Image before a final B-Image, mapping tables of a rotating partition, and the
// ex-header record of each socket in its own image pages: per socket, which physical blocks hold
// which image blocks and the pages the scheme rebuilds with the bytes their formats define.
#include "bbm/mtk/MtkWctJobCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using namespace mtk_wct_job;
using Entries = std::vector<std::optional<std::array<u32, 3>>>;

// Partitions 0 (1-3, the header page), 1 (4-5, the blocks the ex-header names), 2 (6, the list
// block), 3 (7-8), the U-Image 4 (9-10, rotating: a mapping table; 3 blocks reserved) and the
// final B-Image 5 (11-12, a mapping table). The ex-header record at byte 2000 of block 3's main
// areas runs into page 1.
const std::vector<Part> kParts = {{1, 3, 0, 0},    {4, 2, 0, 0},    {6, 1, 0x01, 0},
                                  {7, 2, 0x02, 0}, {9, 2, 0x50, 3}, {11, 2, 0x81, 0}};
constexpr u32 kExHeaderBlock = 3;
constexpr u32 kExHeaderAddr = 2000;

std::vector<std::string> Options()
{
    std::vector<std::string> options = PartitionOptions(kParts);
    for (const std::string o : {"Feature set=1", "FMD Version=0", "ECC Version=0"}) {
        options.push_back(o);
    }
    options.push_back("Ex-Header Block=" + std::to_string(kExHeaderBlock));
    options.push_back("Ex-Header Addr=" + std::to_string(kExHeaderAddr));
    return options;
}

// Feature set 1: the blocks below partition 3 by skip translation from block 0, partition 3's
// five blocks further; from partition 4 (the first from 4 on with a reservation) each partition
// behind the previous one: behind its last block, or its reservation when it has one.
std::map<u32, u32> MapOf(const std::set<u32>& bad)
{
    std::map<u32, u32> m;
    for (u32 l = 1; l < 7; ++l) {
        m[l] = GoodFrom0(l - 1, bad);
    }
    for (u32 l = 7; l < 9; ++l) {
        m[l] = GoodFrom0(l - 1 + 5, bad);
    }
    for (u32 p = 4; p < kParts.size(); ++p) {
        const Part& before = kParts[p - 1];
        const u32 from = before.maxBlks != 0 ? m[before.start] + before.maxBlks : m[before.start + before.size - 1] + 1;
        const std::vector<u32> good = GoodIn(from, kDevice, bad);
        for (u32 k = 0; k < kParts[p].size; ++k) {
            m[kParts[p].start + k] = good[k];
        }
    }
    return m;
}

TEST(MtkWctV306Job, UImageBeforeBImageAndExHeaderPerSocket)
{
    SchemeJob job;
    job.scheme = 185;
    job.deviceBlocks = kDevice;
    // Socket 2: a block of partition 0 moves everything behind it; socket 3: the B-Image's two
    // places; socket 4: the U-Image's second place, inside its reservation.
    job.bad = {{1, {}}, {2, {2}}, {3, {16, 17}}, {4, {14}}};
    job.options = Options();
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    const Bytes image = ImageBytes(job);
    std::map<u32, std::map<u32, u32>> maps;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::vector<u32> bad = job.BadOf(socket);
        maps[socket] = MapOf({bad.begin(), bad.end()});
    }
    // The socket's ex-header record: the image's, with the blocks of partition 1 (4, 5) at 32 and
    // 40 and its last block at 108.
    auto record = [&](const std::map<u32, u32>& m) {
        Bytes r = mtk_wct::GetMain(image, kGeom, mtk_wct::BlockPosition(kGeom, kExHeaderBlock) + kExHeaderAddr, 128);
        PutLE(&r[32], Of(m, 4), 4);
        PutLE(&r[40], Of(m, 5), 4);
        PutLE(&r[108], Of(m, 5), 4);
        return r;
    };
    const SparePlace place{kMainBytes, kSpareBytes, true, 4, true};
    Expectation e;
    e.readBlocks = 64;
    for (u32 l = 1; l <= 12; ++l) {
        e.blocks.push_back(l);
    }
    e.physical = [&](u32 socket, u32 logical) { return Of(maps[socket], logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const std::map<u32, u32>& m = maps[socket];
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        auto rebuilt = [&](const std::function<void(Bytes&)>& fields) {
            Bytes b = Exchanged(imagePage);
            fields(b);
            Layout1(b, place, false, 0);
            return Exchanged(b);
        };
        if (logical == 1 && page == 0) {
            const Bytes r = record(m);
            u32 x = 0;
            for (u32 w = 0; w < 32; ++w) {
                x ^= GetLE(&r[4 * w], 4);
            }
            return rebuilt([&](Bytes& b) {
                HeaderPage(b, {Of(m, 2), Of(m, 3), 0, 0, 0, 0});
                for (u32 k = 0; k < 8; ++k) {
                    PutLE(&b[64 * k + 24], GetLE(&b[64 * k + 24], 4) ^ x, 4);
                }
            });
        }
        if (logical == kExHeaderBlock && page < 2) {
            const Bytes r = record(m);
            const u32 split = kMainBytes - kExHeaderAddr;
            return rebuilt([&](Bytes& b) {
                if (page == 0) {
                    std::copy(r.begin(), r.begin() + split, b.begin() + kExHeaderAddr);
                } else {
                    std::copy(r.begin() + split, r.end(), b.begin());
                }
            });
        }
        if (logical == 6 && page == 0) {
            return rebuilt([](Bytes& b) { ListHeaderPage(b); });
        }
        if (logical == 6 && page == 1) {
            // Count 6 - 1 - 1 - 3; partition 3's entry, the U-Image's zero, the B-Image's; the two
            // images' ranges before the eleventh entry.
            return rebuilt([&](Bytes& b) {
                Entries entries(14);
                entries[0] = std::array<u32, 3>{Of(m, 7), Of(m, 8), Of(m, 8)};
                entries[2] = std::array<u32, 3>{Of(m, 11), Of(m, 12), Of(m, 12)};
                Bytes gap(16);
                for (u32 k = 0; k < 4; ++k) {
                    PutLE(&gap[4 * k], Of(m, 9 + k), 4);
                }
                SpacePage(b, 1, entries, gap);
            });
        }
        if (logical == 6 && page == 2) {
            // Records from partition 2 (the first 0), the U-Image's as the image has it; count
            // 6 - 1 - 1 - 2.
            return rebuilt([&](Bytes& b) {
                const Bytes uImage(b.begin() + 32, b.begin() + 48);
                std::vector<ListRecord> records = {{0, "ENFB"}, {Of(m, 7), "RESB"}, {0, nullptr}, {Of(m, 11), "ENFB"}};
                records.resize(10, {0, nullptr});
                ListPage(b, records, 2, 4);
                std::copy(uImage.begin(), uImage.end(), b.begin() + 32);
            });
        }
        // Mapping tables: entry e the block of logical start + 1 + e, for e below the size.
        if ((logical == 9 || logical == 11) && page == 0) {
            return rebuilt([&](Bytes& b) { MappingPage(b, {Of(m, logical + 1), Of(m, logical + 2)}); });
        }
        return imagePage;
    };
    PagesOnce(e);
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        const u32 physical = Of(maps[socket], logical);
        return ReadOf(job, run, e, socket, physical == NONE ? kLast : physical, page);
    };
    CheckDevices(job, run, e);
    // Hand-worked, socket 2 (bad block 2): logical 3 stays on 3, and the record there names 5
    // (logical 5) at 40 (page 0) and 108 (page 1); partition 3 lies on 12 and 13, five blocks
    // further, so the U-Image starts on 14 and the B-Image, 3 blocks behind it, ends on 18.
    const u32 inPage1 = kMainBytes - kExHeaderAddr;
    EXPECT_EQ(GetLE(&Exchanged(DeviceBytes(run, 2, 3, 0))[kExHeaderAddr + 40], 4), 5u);
    EXPECT_EQ(GetLE(&Exchanged(DeviceBytes(run, 2, 3, 1))[108 - inPage1], 4), 5u);
    const Bytes space = Exchanged(DeviceBytes(run, 2, 6, 1));
    EXPECT_EQ(GetLE(&space[8 + 120], 4), 14u);
    EXPECT_EQ(GetLE(&space[8 + 132], 4), 18u);
}

// The feature-set-2 layout of the first generation, which V306 shares.
TEST(MtkWctV306Job, ListBlockReservationsAndFsAreaPerSocket) { CheckFeatureSet2Job(185); }

} // namespace
