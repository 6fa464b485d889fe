// The job's image as the host holds it: page (block, page) at offset (block x 64 + page) x 2112,
// main and spare bytes together, device words high byte first.
#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

// Blocks of the demo job's built-in image.
inline constexpr u32 kDemoImageBlocks = 64;

struct ImageGeometry {
    u32 pagesPerBlock = 64;
    u32 mainBytes = 2048;
    u32 spareBytes = 64;
    u32 deviceBlocks = 8192;
    u32 PageBytes() const { return mainBytes + spareBytes; }
    u32 BlockBytes() const { return pagesPerBlock * PageBytes(); }
    u64 MaxBytes() const { return static_cast<u64>(BlockBytes()) * deviceBlocks; }
};

struct LoadedImage {
    std::vector<u8> bytes;  // whole blocks
    u64 fileBytes = 0;      // as read, before padding
    u32 blocks = 0;
};

// Reads an image file and pads it with 0xFF to whole blocks; JobUsageError when it cannot be read
// (with the system's reason), is a directory or no regular file, is empty, or is larger than the
// device.
LoadedImage LoadImageFile(const std::string& path, const ImageGeometry& geometry);

// The built-in deterministic image of the demo job: every page differs from every other, and the
// factory mark words of the spare area stay erased so that good blocks keep reading as good.
LoadedImage DemoImage(const ImageGeometry& geometry, u32 blocks);
