// What the whole jobs of the FlashFX 4.1 scheme and the composite schemes share beside
// CheckDevices: what a read returns where a logical block's translation lands on a block that
// holds no image block, and the composites' layouts worked out per socket.
#pragma once

#include "JobImage.h"
#include "support/Fx41Formats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scheme_job {

// A read returns what the device holds at a logical block's translation (a bad block's marks
// included), erased pages where the translation leaves the device. The programmed blocks'
// contents are checked against the image by CheckDevices itself.
inline void ReadBackOfTheDevice(Expectation& e, const SchemeJob& job, const JobRun& run)
{
    const u32 devBlocks = job.deviceBlocks;
    const u32 pageBytes = job.PageBytes();
    e.readBack = [&run, devBlocks, pageBytes, physical = e.physical](u32 socket, u32 logical, u32 page) {
        const u32 block = physical(socket, logical);
        return block < devBlocks ? DeviceBytes(run, socket, block, page, pageBytes) : std::vector<u8>(pageBytes, 0xFF);
    };
}

// A socket's bad blocks as the format helpers take them.
inline flashfx_format::BadSet BadSetOf(const SchemeJob& job, u32 socket)
{
    const std::vector<u32> bad = job.BadOf(socket);
    return flashfx_format::BadSet(bad.begin(), bad.end());
}

// The whole job of the schemes that keep the FlashFX Pro 3.0 block layout and write map pages of
// their own: devices of 176 blocks (4 reserved from 172, the map blocks after the image's 172
// blocks), an image file that covers the device, blocks 0, 5, 9, 20 and 100 programmed (the
// scheme switches its map blocks on). Socket 3 lists more blocks than the reserved area holds
// beside the map pair; socket 2 has its top block bad; socket 4 `socket4Bad`, by default a block of
// the user area and the reserved area's first block.
struct FlashFxMapJob {
    static constexpr u32 kBlocks = 176;
    static constexpr u32 kMapBlock = kBlocks - kBlocks * 24 / 1024;
    static constexpr u32 kFailed = 3;

    SchemeJob job;
    ImageFile file;
    JobRun run;

    FlashFxMapJob(u32 scheme, const std::string& name, const std::vector<u32>& socket4Bad = {20, kMapBlock})
        : job(Job(scheme, socket4Bad)), file(name, DemoImage(job.Geometry(), kBlocks).bytes)
    {
        job.imagePath = file.Path();
        run = RunSchemeJob(job);
    }

    // Socket 3 alone failed at power-up, for its reserved area.
    void ExpectReservedAreaTooSmallOnSocket3() const
    {
        EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
        EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{kFailed}) << run.out;
        EXPECT_TRUE(run.Printed("Reserved block array too small, need:3 blocks on DUT2 \n")) << run.out;
    }

    // The image's pages below the map blocks at `physical`, page 0 of map block copy `copy` as
    // `mapPage(socket, copy)` gives it and its other pages erased; a read up to the map blocks
    // returns what the device holds.
    Expectation Of(std::function<u32(u32 socket, u32 logical)> physical,
                   std::function<std::vector<u8>(u32 socket, u32 copy)> mapPage) const
    {
        Expectation e;
        e.readBlocks = kMapBlock;
        e.blocks = {0, 5, 9, 20, 100, kMapBlock, kMapBlock + 1};
        e.physical = std::move(physical);
        e.page = [image = ImageBytes(job), mapPage](u32 socket, u32 logical, u32 page) {
            if (logical < kMapBlock) {
                return PageOf(image, kPageBytes, logical, page);
            }
            return page == 0 ? mapPage(socket, logical - kMapBlock) : std::vector<u8>(kPageBytes, 0xFF);
        };
        ReadBackOfTheDevice(e, job, run);
        return e;
    }

private:
    static SchemeJob Job(u32 scheme, const std::vector<u32>& socket4Bad)
    {
        SchemeJob job;
        job.scheme = scheme;
        job.deviceBlocks = kBlocks;
        job.bad = {{1, {5, 9}}, {2, {175}}, {3, {3, 7, 30}}, {4, socket4Bad}};
        job.programmed = std::set<u32>{0, 5, 9, 20, 100};
        return job;
    }
};

// The layout of a composite on every socket, worked out once: the device block of each logical
// block (its route to the first inner scheme or to the FlashFX area from `areaStart` to
// `areaEnd`, there moved up by `areaStart` unless it has no block) and the two stamped map pages
// of the FlashFX area. `first(socket, number)` is the first inner scheme's block.
struct CompositeLayout {
    std::map<u32, std::vector<u32>> table;
    std::map<u32, std::vector<std::vector<u8>>> mapPages;

    CompositeLayout(const SchemeJob& job, const fx41_format::FlashFxArea& fx, u32 areaStart, u32 areaEnd,
                    const std::function<fx41_format::Route(u32 logical)>& route,
                    const std::function<u32(u32 socket, u32 number)>& first)
    {
        constexpr u32 kBlockSizeCode = 17;  // 64 pages of 2048 main bytes
        for (u32 socket = 1; socket <= 4; ++socket) {
            const flashfx_format::MapLayout layout =
                fx.Layout(fx41_format::BadIn(BadSetOf(job, socket), areaStart, areaEnd), kMainBytes);
            for (u32 logical = 0; logical < job.deviceBlocks; ++logical) {
                const fx41_format::Route r = route(logical);
                u32 physical = flashfx_format::kFree;
                if (r.owner == fx41_format::Owner::First) {
                    physical = first(socket, r.number);
                } else if (r.owner == fx41_format::Owner::FlashFx) {
                    const u32 area = fx.Physical(layout, r.number);
                    physical = area == flashfx_format::kFree ? area : areaStart + area;
                }
                table[socket].push_back(physical);
            }
            for (u32 copy = 0; copy < 2; ++copy) {
                mapPages[socket].push_back(fx41_format::Stamped(
                    fx.MapPage(layout, kMainBytes, kSpareBytes, true, kBlockSizeCode, copy), kMainBytes));
            }
        }
    }

    // The expectation of a job over `blocks`: page 0 of the map blocks from `mapBlock` on the
    // stamped map pages, every other page `other(socket, logical, page)`; a read up to the map
    // blocks returns what the device holds at each translation.
    Expectation Of(const SchemeJob& job, const JobRun& run, std::vector<u32> blocks, u32 mapBlock,
                   std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)> other) const
    {
        Expectation e;
        e.readBlocks = mapBlock + 2;
        e.blocks = std::move(blocks);
        e.physical = [this](u32 socket, u32 logical) { return table.at(socket)[logical]; };
        e.page = [this, mapBlock, other](u32 socket, u32 logical, u32 page) {
            return logical >= mapBlock && page == 0 ? mapPages.at(socket)[logical - mapBlock]
                                                    : other(socket, logical, page);
        };
        ReadBackOfTheDevice(e, job, run);
        return e;
    }
};

} // namespace scheme_job
