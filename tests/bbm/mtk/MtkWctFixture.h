// "MTK WCT/SE2/CS5 Style" (178) and its V306 generation (185) driven as the engine drives them,
// on a device of 1024 blocks: the options (partitions numbered from 0, "MTK Partition 0 ..." is
// the first), the host's image with the tables the schemes read, page windows over that image,
// and each DUT's expected pages worked out from the formats' definitions.
#pragma once

#include "support/MtkWctFormats.h"
#include "support/SchemeFixture.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class MtkWctFixture : public SchemeFixture {
protected:
    static constexpr u32 NONE = 0xFFFFFFFFu;
    using Bytes = std::vector<u8>;
    struct Part {
        u32 start;
        u32 size;
        u32 attribute;
        u32 maxBlks;
    };

    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.devBlocks = 1024;
        geometry.imgBlocks = 1024;
        geometry.blkBadMax = 40;
    }

    u32 id = 178;
    const char* FileName() const { return id == 178 ? "..\\BBMgr_MTK_WCT.cpp" : "..\\BBMgr_MTK_WCT_V306.cpp"; }

    // Power-up fails exactly the DUTs of `dutMask`, in one report, with `line` as the last event.
    void ExpectPowerUpFailsDuts(u8 dutMask, const std::string& line)
    {
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(sim.host.MisCompares().size(), 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, dutMask);
        EXPECT_EQ(sim.host.EventLog().back(), line);
    }

    mtk_wct::ImageGeom Geom() const
    {
        const u32 mainBytes = geometry.mainWords * geometry.devWidth / 8;
        return {mainBytes, PageBytes() - mainBytes, geometry.pagesPerBlk, geometry.devWidth == 16};
    }

    // "Max Partitions" and the four options of each partition.
    void Partitions(const std::vector<Part>& parts)
    {
        m_parts = parts;
        Option("Max Partitions", static_cast<u32>(parts.size()));
        for (u32 i = 0; i < parts.size(); ++i) {
            const std::string n = "MTK Partition " + std::to_string(i) + " ";
            Option(n + "Start", parts[i].start);
            Option(n + "Size", parts[i].size);
            Option(n + "Attribute", parts[i].attribute);
            Option(n + "Max Blks", parts[i].maxBlks);
        }
    }
    void Layout(u32 featureSet, u32 fmdVersion, u32 eccVersion)
    {
        m_fmd = fmdVersion;
        m_layout2 = eccVersion == 2;
        Option("Feature set", featureSet);
        Option("FMD Version", fmdVersion);
        Option("ECC Version", eccVersion);
    }
    void FsOptions(u32 logicalStart, u32 physicalStart, u32 physicalBlocks)
    {
        Option("FielSystem Start Block", logicalStart);
        Option("FielSystem Start Physical Block", physicalStart);
        Option("FileSystem Physical number of Blocks", physicalBlocks);
    }

    // The host's image: `blocks` blocks of varied bytes; the tables go on top, then Commit().
    void ImageFill(u32 blocks)
    {
        const u64 bytes = u64{blocks} * Geom().BlockBytes();
        imageBytes.assign(static_cast<std::size_t>(bytes), 0);
        for (std::size_t k = 0; k < imageBytes.size(); ++k) {
            imageBytes[k] = ImageByte(k);
        }
    }
    void Commit()
    {
        sim.host.ImageSet(imageBytes);
        image = {};
        image.beg_data_p = sim.host.ImageBytes().data();
        image.end_data_p = sim.host.ImageBytes().data() + sim.host.ImageBytes().size() - 1;
        image.beg_blk = 0;
        image.num_blks = static_cast<u32>(sim.host.ImageBytes().size() / Geom().BlockBytes());
        image.ms_position = MS_POSITION_FROM_OFFSET;
    }
    Bytes ImagePageOf(u32 block, u32 page) const
    {
        const std::size_t at = (std::size_t{block} * geometry.pagesPerBlk + page) * PageBytes();
        return Bytes(imageBytes.begin() + static_cast<std::ptrdiff_t>(at),
                     imageBytes.begin() + static_cast<std::ptrdiff_t>(at + PageBytes()));
    }

    // The spare placement of the WCT family: large pages are those of 2048 bytes, every sector
    // coded; no value word under FMD 5.
    mtk_format::SparePlace Place() const
    {
        const mtk_wct::ImageGeom g = Geom();
        return {g.mainBytes, g.spareBytes, g.mainBytes == 2048, 4, m_fmd != 0x500};
    }
    // A rebuilt page: `source` (device order) in the target's order, `lay` applied, the spare
    // finished as a control or a file-system page, back in the device's order.
    Bytes Rebuilt(const Bytes& source, const std::function<void(Bytes&)>& lay, bool fsPage = false, u32 value = 0) const
    {
        const bool wide = geometry.devWidth == 16;
        Bytes b = wide ? mtk_format::Exchanged(source) : source;
        lay(b);
        if (m_layout2) {
            mtk_format::Layout2(b, Place(), fsPage);
        } else {
            mtk_format::Layout1(b, Place(), fsPage, value);
        }
        return wide ? mtk_format::Exchanged(b) : b;
    }
    Bytes Expected(u32 block, u32 page, const std::function<void(Bytes&)>& lay) const
    {
        return Rebuilt(ImagePageOf(block, page), lay);
    }

    // Each DUT's bad blocks.
    void BadBlocksOf(const std::vector<std::set<u32>>& bad)
    {
        m_bad = bad;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }

    // The program flags of blocks [first, end).
    std::vector<bool> ProgramFlags(u32 first, u32 end)
    {
        std::vector<bool> flags;
        for (u32 b = first; b < end; ++b) {
            flags.push_back(sim.host.BlockOpMapGet(1, b));
        }
        return flags;
    }

    // Builds the scheme with the host refusing its first, second, ... allocation until none is
    // refused: each refusal raises 553 with a "No enough memory" text and leaves nothing
    // taken. Answers how many allocations the initialisation makes.
    u32 RefusedAllocationsCheck()
    {
        u32 refused = 0;
        for (;; ++refused) {
            SCOPED_TRACE(testing::Message() << "allocation " << refused);
            sim.host.MemAllocFailAfter(refused);
            bool raised = false;
            try {
                Build(id);
            } catch (const HostException& e) {
                raised = true;
                EXPECT_EQ(e.code, 553u);
                EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
            }
            Destroy();
            EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
            if (!raised) {
                break;
            }
        }
        sim.host.MemAllocFailAfter(0, 0);
        return refused;
    }

    // Logical blocks [first, first + size) on the good blocks from `from` on.
    static void LayFrom(std::map<u32, u32>& map, u32 first, u32 size, u32 from, const std::set<u32>& bad)
    {
        const std::vector<u32> good = mtk_format::GoodIn(from, from + size + static_cast<u32>(bad.size()), bad);
        for (u32 k = 0; k < size; ++k) {
            map[first + k] = good[k];
        }
    }

    static u32 Of(const std::map<u32, u32>& map, u32 logical)
    {
        const auto it = map.find(logical);
        return it != map.end() ? it->second : NONE;
    }

    Bytes imageBytes;
    std::vector<Part> m_parts;
    std::vector<std::set<u32>> m_bad{4};
    u32 m_fmd = 0;
    bool m_layout2 = false;
};
