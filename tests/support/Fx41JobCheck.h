// What the whole jobs of the FlashFX 4.1 scheme and the composite schemes share beside
// CheckDevices: what a read returns where a logical block's translation lands on a block that
// holds no image block, and the composites' layouts worked out per socket.
#pragma once

#include "support/Fx41Formats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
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
