// What the tests of "Lexmark RBA style", "HUMAX UBI Style" and "Pantech Bad Block Management"
// share: the page geometries they run on, the fixture that takes one, test names made from
// labels, and a look into the event log.
#pragma once

#include "support/SchemeFixture.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace replacement2_test {

struct PageGeometry {
    const char* label;
    u32 mainWords, spareWords;
    u8 width;
    u32 devBlocks, pagesPerBlk;
};

// A label as a test name: letters and digits kept, everything else '_'.
inline std::string TestName(std::string label)
{
    for (char& ch : label) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return label;
}

// True when the event log has `text` as one of its lines.
inline bool LogHas(const SimHost& host, const std::string& text)
{
    const auto& log = host.EventLog();
    return std::find(log.begin(), log.end(), text) != log.end();
}

class GeometryFixture : public SchemeFixture {
protected:
    void Use(const PageGeometry& g)
    {
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        geometry.devBlocks = g.devBlocks;
        geometry.imgBlocks = g.devBlocks;
        geometry.pagesPerBlk = g.pagesPerBlk;
    }
    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
};

} // namespace replacement2_test
