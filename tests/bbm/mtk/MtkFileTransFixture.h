// "MTK File Trans format" (99) and "MTK NAND FDM 4.5" (157) driven as the engine drives them:
// their partition options, the placement table in the host's image, and each DUT's expected map
// and pages worked out from the definitions (code blocks behind bad blocks, the FS area region by
// region, the pages in the target's byte order with their spare).
#pragma once

#include "support/MtkFormats.h"
#include "support/SchemeFixture.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class MtkFileTransFixture : public SchemeFixture {
protected:
    static constexpr u32 NONE = 0xFFFFFFFFu;
    struct Part {
        u32 start;
        u32 size;
        u32 codeFlag;
        u32 flag;       // MFlag (99) or MRFlag (157)
        u32 maxBlocks;  // 157 only
    };

    // The scheme under test: 99, or 157 with its fifth partition option.
    u32 id = 99;
    const char* FlagName() const { return id == 99 ? "MFlag" : "MRFlag"; }
    const char* FileName() const { return id == 99 ? "..\\BBMgr_MTK.cpp" : "..\\BBMgr_MTK_FDM45.cpp"; }

    // Sets all 16 partitions' options: the given ones first, the rest unused.
    void Partitions(const std::vector<Part>& parts)
    {
        m_parts = parts;
        for (u32 i = 0; i < 16; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{NONE, 0, 0, 0, 0};
            const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
            Option(n + "Start", p.start);
            Option(n + "Size", p.size);
            Option(n + "CodeFlag", p.codeFlag);
            Option(n + FlagName(), p.flag);
            if (id != 99) {
                Option(n + "Max blocks", p.maxBlocks);
            }
        }
    }

    // The host's image up to and including `tableBlock`, 0xFF but for the placement values at
    // its first byte, as the device holds them (16-bit: each word's bytes exchanged).
    void PlacementTable(u32 tableBlock, const std::vector<u32>& values)
    {
        m_values = values;
        const std::size_t blockBytes = std::size_t{geometry.pagesPerBlk} * PageBytes();
        std::vector<u8> target(4 * values.size());
        for (std::size_t j = 0; j < values.size(); ++j) {
            mtk_format::PutLE(&target[4 * j], values[j], 4);
        }
        if (geometry.devWidth == 16) {
            target = mtk_format::Exchanged(target);
        }
        std::vector<u8> bytes(blockBytes * (tableBlock + 1), 0xFF);
        std::copy(target.begin(), target.end(), bytes.begin() + static_cast<std::ptrdiff_t>(blockBytes * tableBlock));
        sim.host.ImageSet(std::move(bytes));
    }

    // FS partition facts of the configuration.
    mtk_format::FsArea Fs() const
    {
        for (const Part& p : m_parts) {
            if (p.codeFlag == 0) {
                const u32 count = id == 99 ? p.flag : p.maxBlocks;
                return {p.start, count, p.size / 256, p.start};
            }
        }
        return {geometry.devBlocks, 0, 0, geometry.devBlocks};
    }
    u32 CodeCount() const
    {
        for (u32 i = 0; i < m_parts.size(); ++i) {
            if (m_parts[i].codeFlag == 0) {
                return i;
            }
        }
        return 16;
    }

    // One DUT's expected map: `code` lays the code area (default: behind bad blocks from block
    // 0 up to the FS start), then the FS area.
    using CodeLayout = std::function<void(std::map<u32, u32>&, const std::set<u32>&)>;
    std::map<u32, u32> ExpectedMap(const std::set<u32>& bad, CodeLayout code = nullptr) const
    {
        std::map<u32, u32> map;
        if (code) {
            code(map, bad);
        } else {
            for (u32 l = 0; l < Fs().start; ++l) {
                map[l] = mtk_format::GoodFrom0(l, bad);
            }
        }
        if (Fs().regions != 0) {
            const auto fs = mtk_format::FsLayout(Fs(), m_values, bad);
            EXPECT_TRUE(fs.has_value());
            if (fs) {
                map.insert(fs->begin(), fs->end());
            }
        }
        return map;
    }

    // The spare placement of this geometry: large when the main area is 2048 bus words.
    mtk_format::SparePlace Place() const
    {
        const u32 mainBytes = geometry.mainWords * geometry.devWidth / 8;
        return {mainBytes, PageBytes() - mainBytes, geometry.mainWords == 2048, 2};
    }

    // A DUT's page: the image page in the target's order, `lay` applied, the spare finished with
    // layout 1 or 2 (or left alone), and back in the device's order.
    enum class Finish { None, Control, FileSystem };
    std::vector<u8> Expected(u32 block, u32 page, const std::function<void(std::vector<u8>&)>& lay, Finish finish,
                             u32 value = 0, bool layout2 = false) const
    {
        const bool wide = geometry.devWidth == 16;
        std::vector<u8> bytes = ImagePage(block, page);
        if (wide) {
            bytes = mtk_format::Exchanged(bytes);
        }
        lay(bytes);
        if (finish != Finish::None) {
            if (layout2) {
                mtk_format::Layout2(bytes, Place(), finish == Finish::FileSystem);
            } else {
                mtk_format::Layout1(bytes, Place(), finish == Finish::FileSystem, value);
            }
        }
        return wide ? mtk_format::Exchanged(bytes) : bytes;
    }

    // Each DUT's bad blocks, kept for the expected maps.
    void BadBlocksOf(const std::vector<std::set<u32>>& bad)
    {
        m_bad = bad;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }

    static u32 Of(const std::map<u32, u32>& map, u32 logical)
    {
        const auto it = map.find(logical);
        return it != map.end() ? it->second : NONE;
    }

    std::vector<Part> m_parts;
    std::vector<u32> m_values;
    std::vector<std::set<u32>> m_bad{4};
};
