// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner on the page shapes the schemes are written for: "Skip_MX51" on x8 pages
// of 4096 + 224 bytes, with its boot area on each socket's four highest good blocks and its
// bad-block page; "Skip_SG_BBT_MPF" on x8 pages of 2048 + 64 bytes, with the image in two
// partitions and each socket's two table copies on its two highest good blocks; "Skip in
// Partitions with Table" on x8 pages of 4096 + 224 bytes, with its pairs of blocks and its table
// pages patched per socket. Per socket which device block holds which image block, every generated page byte
// for byte against its format, nothing else written, and the read-back.
#include "support/ImxFormats.h"
#include "support/ImxJobCheck.h"
#include "support/PartitionFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace scheme_job;
using namespace imx_format;
using imx_job::CheckMappedJob;
using imx_job::RandomImageFile;

// Small devices: 16 blocks, of which the description allows 4 bad.
constexpr u32 kBlocks = 16;
constexpr u32 kBadMax = 4;

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// A job of `scheme` on small devices of page shape `shape`.
SchemeJob SmallJob(u32 scheme, const DeviceShape& shape, const BadBlocks& bad, std::vector<std::string> options = {})
{
    SchemeJob job;
    job.scheme = scheme;
    job.shape = shape;
    job.deviceBlocks = kBlocks;
    job.bad = bad;
    job.options = std::move(options);
    return job;
}

Bytes Slice(const Bytes& bytes, u32 pageBytes, u32 page)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(page) * pageBytes,
                 bytes.begin() + static_cast<std::ptrdiff_t>(page + 1) * pageBytes);
}

// ---- "Skip_MX51" ----

// Per socket: no bad blocks; the top block bad (the boot blocks one lower); one in the image and
// one among the boot blocks; the most it may have (the first reserve block, programmed as the
// host's map says, would land on its lowest boot block and has none).
const BadBlocks kMx51Bad = {{1, {}}, {2, {15}}, {3, {3, 13}}, {4, {2, 5, 9, 14}}};
constexpr u32 kMx51BbtBlock = 7;
constexpr u32 kBbtSignature = 0x54444142;

TEST(JobImxMore, Mx51BootAreaAndBadBlockPageOnEachSocket)
{
    SchemeJob job = SmallJob(177, device_shape::kX8Page4096, kMx51Bad);
    RandomImageFile file("mx51_image", job, kBlocks, 0);
    const u32 pageBytes = job.PageBytes();
    // The descriptor in the first four pages of block 12: image blocks 1 and 6, boot block 13, the
    // bad-block page's block 7 named last (the next entry names block 0).
    const std::size_t areaAt = std::size_t{12} * kPages * pageBytes;
    const auto areaBegin = file.Contents().begin() + static_cast<std::ptrdiff_t>(areaAt);
    const Bytes fill(areaBegin, areaBegin + 4 * pageBytes);
    const Bytes area = DpsArea(kMx51, 4 * pageBytes, {{1, 1}, {2, 6}, {3, 13}, {4, kMx51BbtBlock}}, fill);
    std::copy(area.begin(), area.end(), areaBegin);
    PutLE32(file.Contents(), std::size_t{kMx51BbtBlock} * kPages * pageBytes, kBbtSignature);
    job.imagePath = file.Write();
    const JobRun run = RunSchemeJob(job);

    const Bytes image = ImageBytes(job);
    // The image area 0 to 7, the first reserve block 8, the boot blocks 12 to 15.
    std::set<u32> programmed;
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        if (logical <= kBlocks - kBadMax - 4 || logical >= kBlocks - 4) {
            programmed.insert(logical);
        }
    }
    auto badOf = [&job](u32 socket) { return SetOf(job.BadOf(socket)); };
    CheckMappedJob(
        job, run, programmed, [&](u32 socket) { return BootMap(kBlocks, kBadMax, badOf(socket)); },
        [&](u32 socket, u32 logical, u32 page) {
            if (logical >= kBlocks - 4 && page < 4) {
                return Slice(Mx51Area(area, kBlocks, kBadMax, badOf(socket)), pageBytes, page);
            }
            const Bytes imagePage = PageOf(image, pageBytes, logical, page);
            if (logical == kMx51BbtBlock && page == 0 && !badOf(socket).empty()) {
                return Mx51BadBlockPage(imagePage, badOf(socket));
            }
            return imagePage;
        });
    EXPECT_EQ(BootMap(kBlocks, kBadMax, badOf(4))[8], kNone);
    EXPECT_EQ(BootMap(kBlocks, kBadMax, badOf(3))[8], 9u);
    // Socket 3's copy names its own blocks: image block 6 on 7, boot block 13 on 12, the
    // bad-block page's block on 8; its bad-block page lists blocks 3 and 13.
    const Bytes boot3 = DeviceBytes(run, 3, 15, 0);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx51, 1) + 8), 7u);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx51, 2) + 8), 12u);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx51, 3) + 8), 8u);
    const Bytes bbt3 = DeviceBytes(run, 3, 8, 0);
    EXPECT_EQ(Bytes(bbt3.begin(), bbt3.begin() + 16), (Bytes{0x42, 0x41, 0x44, 0x54, 2, 0, 0, 0, 3, 0, 0, 0, 13, 0, 0, 0}));
}

// ---- "Skip_SG_BBT_MPF" ----

// Two partitions (data 0 to 3 mapped over 0 to 5, data 6 to 10 mapped over 6 to 13); the others
// unused.
const std::vector<SgPart> kSgParts = {{0, 5, 4}, {6, 13, 5}};

// Per socket: none; the top block bad (the copies on 14 and 13, partition 1's last block has
// none); one in each partition (partition 0's last block lands on partition 1's first, and
// partition 1's last on the lower table block); the most it may have, partition 1 walking past the
// lower table block and the device.
const BadBlocks kSgMpfBad = {{1, {}}, {2, {15}}, {3, {2, 8}}, {4, {1, 9, 12, 14}}};

std::vector<std::string> SgMpfOptions()
{
    partition_format::Partitions parts;
    for (const SgPart& p : kSgParts) {
        parts.push_back({p.start, p.end, p.length});
    }
    std::vector<std::string> options = partition_format::OptionLines(parts);
    for (u32 k = 1; k <= 16; ++k) {
        options.push_back("QMP Partition " + std::to_string(k) + " Attribute=" + std::to_string(0x1000 + k));
    }
    return options;
}

TEST(JobImxMore, SgMpfPartitionsAndTablesOnEachSocket)
{
    SchemeJob job = SmallJob(244, device_shape::kX8Page2048, kSgMpfBad, SgMpfOptions());
    RandomImageFile file("sg_bbt_mpf_image", job, kBlocks, 48);
    job.imagePath = file.Write();
    const JobRun run = RunSchemeJob(job);

    const Bytes image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    // The partitions' data blocks and the two table blocks.
    std::set<u32> programmed{kBlocks - 2, kBlocks - 1};
    for (const SgPart& p : kSgParts) {
        for (u32 logical = p.start; logical < p.start + p.length; ++logical) {
            programmed.insert(logical);
        }
    }
    auto badOf = [&job](u32 socket) { return SetOf(job.BadOf(socket)); };
    auto modelOf = [&](u32 socket) { return SgModelOf(kBlocks, kBadMax, badOf(socket), &kSgParts); };
    CheckMappedJob(
        job, run, programmed, [&](u32 socket) { return modelOf(socket).map; },
        [&](u32 socket, u32 logical, u32 page) {
            if (logical >= kBlocks - 2 && page < 2) {
                return SgTablePages(2048, pageBytes, badOf(socket))[(kBlocks - 1 - logical) * 2 + page];
            }
            return PageOf(image, pageBytes, logical, page);
        });
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_TRUE(modelOf(socket).lost.empty()) << socket;
    }
    EXPECT_EQ(modelOf(3).map[5], 6u);
    EXPECT_EQ(modelOf(3).map[13], kNone);
    EXPECT_EQ(modelOf(4).map[10], 11u);
    EXPECT_EQ(modelOf(4).map[14], 13u);
    // Socket 4's bitmap: blocks 1, 9, 12 and 14 bad.
    const Bytes bitmap4 = DeviceBytes(run, 4, 15, 1);
    EXPECT_EQ(Bytes(bitmap4.begin(), bitmap4.begin() + 4), (Bytes{0xF3, 0xFF, 0xF3, 0xCC}));
}

// ---- "Skip in Partitions with Table" ----

// Partition 0 on blocks 0 and 1 (not programmed), the table partition from block 2 (its table
// blocks 2 to 9), data pairs from logical 4, the last four blocks free.
const PairLayout kPairLayout{kBlocks, kPages, 4096, 2, 10, 4, 4};
const std::vector<std::string> kPairOptions = {"SPWT:Table Partition Start Block=2", "SPWT:Table Partition Block Number=10",
                                               "SPWT:Data Partition Start Block=4", "SPWT:Free Block Numer=4"};

// Per socket: none (two free pairs); block 5 (pair 4-5 skipped, one free pair); block 3 and both
// blocks of the first free pair (counted once), no free pair; the most it may have: block 1
// (partition 0 on pair 2-3, under the table partition's first pair), pair 6-7 and block 10, the
// table partition ending on pair 14-15. (Block 0 must be good: the engine fails a socket without
// it.)
const BadBlocks kPairBad = {{1, {}}, {2, {5}}, {3, {3, 12, 13}}, {4, {1, 6, 7, 10}}};

TEST(JobImxMore, PairTablePagesAndPairsOnEachSocket)
{
    SchemeJob job = SmallJob(183, device_shape::kX8Page4096, kPairBad, kPairOptions);
    RandomImageFile file("pair_table_image", job, kBlocks, 0);
    job.imagePath = file.Write();
    const JobRun run = RunSchemeJob(job);

    const Bytes image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    const u32 tableStart = kPairLayout.tableStart;
    const u32 partitionEnd = kBlocks - kPairLayout.freeBlocks;
    std::set<u32> programmed;
    for (u32 logical = tableStart; logical < partitionEnd; ++logical) {
        programmed.insert(logical);
    }
    auto badOf = [&job](u32 socket) { return SetOf(job.BadOf(socket)); };
    CheckMappedJob(
        job, run, programmed, [&](u32 socket) { return PairMapOf(kPairLayout, badOf(socket)).map; },
        [&](u32 socket, u32 logical, u32 page) {
            const Bytes imagePage = PageOf(image, pageBytes, logical, page);
            if (logical >= tableStart && logical < tableStart + 8) {
                return PairTablePage(kPairLayout, imagePage, logical, page, badOf(socket));
            }
            return imagePage;
        },
        partitionEnd);
    EXPECT_EQ(PairMapOf(kPairLayout, badOf(1)).freePairs, 2u);
    EXPECT_EQ(PairMapOf(kPairLayout, badOf(4)).map[0], 2u);
    EXPECT_EQ(PairMapOf(kPairLayout, badOf(3)).freePairs, 0u);
    EXPECT_EQ(PairMapOf(kPairLayout, badOf(4)).map[11], 15u);
    EXPECT_EQ(PairMapOf(kPairLayout, badOf(4)).freePairs, 0u);
    EXPECT_EQ(BadPairBlocks(kPairLayout, badOf(3)), 4u);
    // Socket 4's counts: 16 - 2 - 4 good blocks, 4 in bad pairs; its pair of table block 2 on 2.
    const Bytes page4 = DeviceBytes(run, 4, 2, 0);
    EXPECT_EQ(Bytes(page4.begin() + 3284, page4.begin() + 3292), (Bytes{10, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(GetLE32(page4, 1804), 2u);
}

} // namespace
