/*
 * Builds the job's image in memory, from a file or from a generator, in the same layout of whole
 * blocks. A file passes checks of its kind and size before the buffer is allocated, and each
 * refusal leaves as a JobUsageError that names --image. Both builders set blocks and bytes
 * together, so bytes.size() is blocks times the geometry's block size.
 */
#include "JobImage.h"

#include "JobSpec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    throw JobUsageError("--image: '" + path + "' " + why);
}

[[noreturn]] void CannotRead(const std::string& path, int error)
{
    throw JobUsageError("--image: cannot read '" + path + "': " + std::strerror(error));
}
} // namespace

LoadedImage LoadImageFile(const std::string& path, const ImageGeometry& geometry)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
        CannotRead(path, ec.value());
    }
    if (std::filesystem::is_directory(status)) {
        Refuse(path, "is a directory");
    }
    if (!std::filesystem::is_regular_file(status)) {
        // A device or a pipe has no size to check against the device's.
        Refuse(path, "is not a regular file");
    }
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        CannotRead(path, errno);
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        CannotRead(path, ec.value());
    }
    if (size == 0) {
        Refuse(path, "is empty");
    }
    if (size > geometry.MaxBytes()) {
        Refuse(path, "is " + std::to_string(size) + " bytes, more than the device's " +
                         std::to_string(geometry.MaxBytes()));
    }
    LoadedImage image;
    image.fileBytes = size;
    // Rounds up to whole blocks: at 135168 bytes a block, a file of 135169 bytes takes 2 blocks
    // and a buffer of 270336 bytes. The size check above bounds the count by the device's blocks.
    image.blocks = static_cast<u32>((image.fileBytes + geometry.BlockBytes() - 1) / geometry.BlockBytes());
    image.bytes.assign(static_cast<std::size_t>(image.blocks) * geometry.BlockBytes(), 0xFF);
    errno = 0;
    if (std::fread(image.bytes.data(), 1, static_cast<std::size_t>(size), file.get()) != size) {
        if (std::ferror(file.get())) {
            CannotRead(path, errno);
        }
        Refuse(path, "became shorter while it was read");
    }
    return image;
}

LoadedImage DemoImage(const ImageGeometry& geometry, u32 blocks)
{
    constexpr u32 kMarkBytes = 4;  // spare words 0 and 1
    LoadedImage image;
    image.blocks = blocks;
    image.bytes.resize(static_cast<std::size_t>(blocks) * geometry.BlockBytes());
    image.fileBytes = image.bytes.size();
    std::size_t at = 0;
    for (u32 block = 0; block < blocks; ++block) {
        for (u32 page = 0; page < geometry.pagesPerBlock; ++page) {
            // Seeds the page from its running number, which is 131 for block 2, page 3 at 64 pages
            // a block. The multiplier is odd, so different page numbers give different seeds
            // modulo 2^32.
            u32 state = (block * geometry.pagesPerBlock + page) * 2654435761u + 12345u;
            for (u32 i = 0; i < geometry.PageBytes(); ++i) {
                state = state * 1103515245u + 12345u;
                const bool markWord = i >= geometry.mainBytes && i < geometry.mainBytes + kMarkBytes;
                // Takes bits 16 to 23, since the low bits of a generator modulo a power of two
                // repeat after short periods.
                image.bytes[at++] = markWord ? 0xFF : static_cast<u8>(state >> 16);
            }
        }
    }
    return image;
}
