// The three FlashFX 3.3 schemes as the tests see them: what tells them apart, and the fixture
// that builds one of them on a geometry with a set of bad blocks per DUT.
#pragma once

#include "support/Fx33Formats.h"
#include "support/SchemeFixture.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace fx33_test {

enum class HeaderPages { Plain, Bcm5892, Tera };

struct Fx33Scheme {
    u32 id;
    const char* label;
    u32 badMaxPerKilo;       // default "BB: max allowed" = D x this / 1024
    u32 headerFromImageEnd;  // L = I - this
    bool headerOnHighest;
    HeaderPages pages;
};

inline constexpr Fx33Scheme kFx33{206, "FX33", 24, 2, false, HeaderPages::Plain};
inline constexpr Fx33Scheme kBcm5892{208, "BCM5892", 24, 2, false, HeaderPages::Bcm5892};
inline constexpr Fx33Scheme kTera{263, "Tera", 20, 1, true, HeaderPages::Tera};
inline const Fx33Scheme kAllSchemes[] = {kFx33, kBcm5892, kTera};

inline std::string SchemeLabel(const Fx33Scheme& s) { return s.label; }
inline void PrintTo(const Fx33Scheme& s, std::ostream* os) { *os << s.label; }

// "ECC store from" as the tests set it: Tera needs it, the others may have it.
inline constexpr const char* kOptEccFrom = "ECC store from";
inline constexpr const char* kOptBadMax = "BB: max allowed";

// Bad blocks of four DUTs around the top area's floor D - X: none; one replaced from the top; one
// at the floor (replaced too) and one at D - 1 (standing for itself, moving the header blocks);
// one just below the floor and three above it.
inline std::vector<std::vector<u32>> PatternsFor(u32 d, u32 x)
{
    const u32 floor = d - x;
    return {{}, {100}, {5, floor, d - 1}, {floor - 1, floor + 10, d - 3, d - 2}};
}

// True when the event log has `text` as one of its lines.
inline bool LogHas(const SimHost& host, const std::string& text)
{
    const auto& log = host.EventLog();
    return std::find(log.begin(), log.end(), text) != log.end();
}

class Fx33Fixture : public SchemeFixture, public ::testing::WithParamInterface<Fx33Scheme> {
protected:
    const Fx33Scheme& S() const { return GetParam(); }

    void SetUp() override
    {
        SchemeFixture::SetUp();
        if (S().pages == HeaderPages::Tera) {
            Option(kOptEccFrom, 32);
        }
    }

    u32 DefaultBadMax() const { return geometry.devBlocks * S().badMaxPerKilo / 1024; }
    u32 HeaderLogical() const { return geometry.imgBlocks - S().headerFromImageEnd; }
    fx33_format::Layout Expected(u32 badMax, const std::vector<u32>& bad) const
    {
        return fx33_format::LayOut(geometry.devBlocks, badMax, bad, S().headerOnHighest);
    }

    // Builds the scheme with these bad blocks per DUT and powers it up; true = no socket left.
    bool BuildWith(const std::vector<std::vector<u32>>& bad)
    {
        for (int dut = 0; dut < static_cast<int>(bad.size()); ++dut) {
            for (u32 b : bad[static_cast<std::size_t>(dut)]) {
                BadBlocks(dut, {b});
            }
        }
        Build(S().id);
        return PowerUp();
    }

    bool Logged(const std::string& text) const { return LogHas(sim.host, text); }
};

} // namespace fx33_test
