/*
 * Moves a device's cells between its NandPageStore and a disk file. The sparse file holds a magic,
 * the words per page and the page count, then one record per held page: its number and its words.
 * SaveSparse and LoadSparse must agree on this layout field by field; numbers and words are stored
 * high byte first, whatever the host's byte order. DumpRaw writes no header, so a page's position
 * in the file is its address.
 */
#include "nand/NandImageFile.h"

#include <fstream>
#include <vector>

namespace nand_file {
namespace {
constexpr char kMagic[8] = {'N', 'A', 'N', 'D', 'P', 'G', 'S', '1'};

void PutBE32(std::ostream& out, u32 value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.write(bytes, 4);
}

bool GetBE32(std::istream& in, u32& value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
        return false;
    }
    value = static_cast<u32>(bytes[0]) << 24 | static_cast<u32>(bytes[1]) << 16 | static_cast<u32>(bytes[2]) << 8 |
            bytes[3];
    return true;
}

// Device words high byte first, the byte order of the image file.
void PutWords(std::ostream& out, const std::vector<u16>& words)
{
    std::vector<char> bytes(words.size() * 2);
    for (std::size_t k = 0; k < words.size(); ++k) {
        bytes[2 * k] = static_cast<char>(words[k] >> 8);
        bytes[2 * k + 1] = static_cast<char>(words[k] & 0xFF);
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

bool SaveSparse(const NandDevice& device, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    const NandPageStore& store = device.Store();
    out.write(kMagic, sizeof kMagic);
    PutBE32(out, store.PageWords());
    const std::vector<u32> pages = store.HeldPages();
    PutBE32(out, static_cast<u32>(pages.size()));
    std::vector<u16> words(store.PageWords());
    // With the default geometry a record takes 4 + 2 * 1056 = 2116 bytes.
    for (u32 page : pages) {
        PutBE32(out, page);
        store.PageRead(page, words.data());
        PutWords(out, words);
    }
    return static_cast<bool>(out);
}

bool LoadSparse(NandDevice& device, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof kMagic];
    u32 pageWords = 0;
    u32 count = 0;
    // The header is checked in full before any cell is touched, so a wrong magic or page size
    // leaves the device as it was.
    if (!in.read(magic, sizeof magic) || !std::equal(magic, magic + sizeof magic, kMagic) || !GetBE32(in, pageWords) ||
        !GetBE32(in, count) || pageWords != device.Store().PageWords()) {
        return false;
    }
    NandPageStore& store = device.Store();
    // PageProgram only ANDs into the cells, so old contents would mix with the file's if they were
    // not cleared first.
    store.Clear();
    std::vector<unsigned char> bytes(pageWords * 2u);
    std::vector<u16> words(pageWords);
    for (u32 i = 0; i < count; ++i) {
        u32 page = 0;
        if (!GetBE32(in, page) || page >= device.Geometry().Pages() ||
            !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            // A short file or a page number outside the geometry leaves the device erased, not
            // half loaded.
            store.Clear();
            return false;
        }
        for (u32 k = 0; k < pageWords; ++k) {
            words[k] = static_cast<u16>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
        }
        store.PageProgram(page, words.data());
    }
    return true;
}

long DumpRaw(const NandDevice& device, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return -1;
    }
    const NandPageStore& store = device.Store();
    const std::vector<u32> pages = store.HeldPages();
    const u32 perBlock = device.Geometry().pagesPerBlock;
    // Held pages ascend, so the last one gives the highest block: with 64 pages per block, page
    // 130 lies in block 2, and 3 blocks (192 pages) are written. With no held pages the file is
    // empty and the result is 0.
    const u32 blocks = pages.empty() ? 0 : pages.back() / perBlock + 1;
    std::vector<u16> words(store.PageWords());
    for (u32 page = 0; page < blocks * perBlock; ++page) {
        store.PageRead(page, words.data());
        PutWords(out, words);
    }
    return out ? static_cast<long>(blocks) : -1;
}

} // namespace nand_file
