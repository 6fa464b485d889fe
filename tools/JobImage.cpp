#include "JobImage.h"

#include "JobSpec.h"

#include <fstream>

LoadedImage LoadImageFile(const std::string& path, const ImageGeometry& geometry)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw JobUsageError("--image: cannot read '" + path + "'");
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        throw JobUsageError("--image: cannot read '" + path + "'");
    }
    if (static_cast<u64>(size) > geometry.MaxBytes()) {
        throw JobUsageError("--image: '" + path + "' is " + std::to_string(size) + " bytes, more than the device's " +
                            std::to_string(geometry.MaxBytes()));
    }
    LoadedImage image;
    image.fileBytes = static_cast<u64>(size);
    image.blocks = static_cast<u32>((image.fileBytes + geometry.BlockBytes() - 1) / geometry.BlockBytes());
    image.bytes.assign(static_cast<std::size_t>(image.blocks) * geometry.BlockBytes(), 0xFF);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.bytes.data()), size)) {
        throw JobUsageError("--image: cannot read '" + path + "'");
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
            u32 state = (block * geometry.pagesPerBlock + page) * 2654435761u + 12345u;
            for (u32 i = 0; i < geometry.PageBytes(); ++i) {
                state = state * 1103515245u + 12345u;
                const bool markWord = i >= geometry.mainBytes && i < geometry.mainBytes + kMarkBytes;
                image.bytes[at++] = markWord ? 0xFF : static_cast<u8>(state >> 16);
            }
        }
    }
    return image;
}
