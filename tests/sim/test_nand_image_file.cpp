// Devices kept on disk between runs, and their raw dumps.
#include "nand/NandImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Saves small simulated devices to disk and checks what comes back, as a sparse file of programmed
// pages and as a raw dump. The geometry gives 8 blocks of 4 pages with 10 words, or 20 bytes,
// each. Page() must return exactly these 10 words, because PageProgram receives only a pointer.
NandGeometry SmallGeometry()
{
    NandGeometry g;
    g.blocks = 8;
    g.pagesPerBlock = 4;
    g.mainWords = 8;
    g.spareWords = 2;
    return g;
}

std::vector<u16> Page(u16 seed)
{
    std::vector<u16> words(10);
    for (std::size_t k = 0; k < words.size(); ++k) {
        words[k] = static_cast<u16>(seed + k * 0x0101);
    }
    return words;
}

TEST(NandImageFile, SparseFileRestoresExactlyTheProgrammedPages)
{
    NandDevice device(SmallGeometry());
    // Page 5 is block 1, page 1, and page 30 is block 7, page 2; the reads below use that form.
    device.Store().PageProgram(5, Page(0x1200).data());
    device.Store().PageProgram(30, Page(0xA000).data());
    const std::string path = testing::TempDir() + "nand-sparse.bin";
    ASSERT_TRUE(nand_file::SaveSparse(device, path));

    NandDevice restored(SmallGeometry());
    restored.Store().PageProgram(1, Page(0).data());  // replaced by the file's contents
    ASSERT_TRUE(nand_file::LoadSparse(restored, path));
    EXPECT_EQ(restored.Store().HeldPages(), (std::vector<u32>{5, 30}));
    EXPECT_EQ(restored.PageGet(1, 1), Page(0x1200));
    EXPECT_EQ(restored.PageGet(7, 2), Page(0xA000));

    NandGeometry other = SmallGeometry();
    other.spareWords = 4;
    NandDevice mismatched(other);
    EXPECT_FALSE(nand_file::LoadSparse(mismatched, path)) << "a file of another page size is refused";
    std::remove(path.c_str());
}

TEST(NandImageFile, RawDumpHoldsEveryPageUpToTheLastProgrammedBlockHighByteFirst)
{
    NandDevice device(SmallGeometry());
    device.Store().PageProgram(6, Page(0x1234).data());  // block 1, page 2
    const std::string path = testing::TempDir() + "nand-dump.bin";
    // The result counts blocks, not pages: blocks 0 and 1 are written in full, 160 bytes.
    ASSERT_EQ(nand_file::DumpRaw(device, path), 2);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 2u * 4u * 20u);
    EXPECT_EQ(bytes[0], 0xFF) << "erased pages read as all ones";
    const std::size_t page6 = 6 * 20;
    EXPECT_EQ(bytes[page6], 0x12);
    EXPECT_EQ(bytes[page6 + 1], 0x34);
    EXPECT_EQ(bytes[page6 + 2], 0x13);
    EXPECT_EQ(bytes[page6 + 3], 0x35);
    std::remove(path.c_str());
}

} // namespace
