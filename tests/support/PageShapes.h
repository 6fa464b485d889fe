// The page shapes, besides the module's own (x16, 1024 + 32 words), that the scheme tests run
// their schemes on, and the fixture geometry of each.
#pragma once

#include "platform/Types.h"

#include <string>

struct PageShape {
    u8 width;
    u32 mainWords;
    u32 spareWords;

    std::string Name() const
    {
        return "x" + std::to_string(width) + " " + std::to_string(mainWords) + "+" + std::to_string(spareWords);
    }
};

inline constexpr PageShape kOtherPageShapes[] = {
    {8, 2048, 64}, {8, 4096, 224}, {16, 2048, 64}, {8, 512, 16}, {16, 256, 8},
};

// A scheme fixture's geometry on `shape`, with `blocks` device and image blocks.
template <typename Geometry>
void ShapeSet(Geometry& geometry, const PageShape& shape, u32 blocks)
{
    geometry.devWidth = shape.width;
    geometry.mainWords = shape.mainWords;
    geometry.spareWords = shape.spareWords;
    geometry.devBlocks = blocks;
    geometry.imgBlocks = blocks;
}
