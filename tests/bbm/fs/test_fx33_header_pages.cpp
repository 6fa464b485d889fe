// The header pages of the FlashFX 3.3 schemes (206, 208, 263), byte for byte against the dBBM
// header and the header-page spare layouts worked out from their definitions, on this device and
// on 8-bit and small-page geometries; the header-page options and the page sizes refused.
#include "Fx33SchemeCases.h"

#include "TextFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fx33_test;
using namespace fx33_format;

struct PageGeometry {
    const char* label;
    u32 mainWords, spareWords;
    u8 width;
    u32 devBlocks, pagesPerBlk;
    u32 badMaxOption;  // 0 = absent
};

const PageGeometry kGeometries[] = {
    {"x16 1024+32 words", 1024, 32, 16, 8192, 64, 0},
    {"x8 2048+64 bytes", 2048, 64, 8, 8192, 64, 0},
    // Headers of more than one main area: 48 + 4 x 152 bytes on pages 0 and 1.
    {"x8 512+16 bytes", 512, 16, 8, 4096, 32, 150},
    {"x16 256+8 words", 256, 8, 16, 4096, 32, 150},
};

constexpr u32 kSerial = 0x89ABCDEFu;

class Fx33HeaderPages : public Fx33Fixture {
protected:
    void Use(const PageGeometry& g)
    {
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        geometry.devBlocks = g.devBlocks;
        geometry.imgBlocks = g.devBlocks;
        geometry.pagesPerBlk = g.pagesPerBlk;
        if (g.badMaxOption != 0) {
            Option(kOptBadMax, g.badMaxOption);
        }
    }
    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
    u32 BadMax(const PageGeometry& g) const { return g.badMaxOption != 0 ? g.badMaxOption : DefaultBadMax(); }

    // The page DUT `dut` should get for page `page` of the header block.
    std::vector<u8> ExpectedHeaderPage(const std::vector<u8>& header, u32 page, u32 eccFrom) const
    {
        const PageSpec spec{MainBytes(), geometry.devWidth == 16};
        const std::vector<u8> image = ImagePage(HeaderLogical(), page);
        switch (S().pages) {
        case HeaderPages::Bcm5892:
            return Bcm5892HeaderPage(spec, image, header, page, eccFrom);
        case HeaderPages::Tera:
            return TeraHeaderPage(spec, image, header, page, eccFrom);
        case HeaderPages::Plain:
            break;
        }
        return Fx33HeaderPage(spec, image, header, page);
    }
};

TEST_P(Fx33HeaderPages, EveryHeaderPageOfEverySocket)
{
    for (const PageGeometry& g : kGeometries) {
        SCOPED_TRACE(g.label);
        Destroy();
        ClearBadBlocks();
        Use(g);
        const u32 eccFrom = MainBytes() == 2048 ? 32 : 8;
        if (S().pages == HeaderPages::Tera) {
            Option(kOptEccFrom, eccFrom);
        }
        Option("Serial Number", kSerial);
        const u32 x = BadMax(g);
        const auto patterns = PatternsFor(geometry.devBlocks, x);
        ASSERT_FALSE(BuildWith(patterns));
        const u32 l = HeaderLogical();
        ImageWindow(l, 1);
        const HeaderSpec spec{geometry.devBlocks, x, geometry.pagesPerBlk, MainBytes(), kSerial};
        const u32 headerPages = (48 + 4 * (x + 2)) / MainBytes() + 1;
        EXPECT_EQ(headerPages, g.badMaxOption != 0 ? 2u : 1u);
        for (u32 page = 0; page < headerPages; ++page) {
            const PageData data = PageDataGet(l, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT) << page;
            for (int dut = 0; dut < 4; ++dut) {
                const Layout e = Expected(x, patterns[static_cast<std::size_t>(dut)]);
                EXPECT_EQ(DutPage(data, dut), ExpectedHeaderPage(Header(spec, e), page, eccFrom))
                    << "DUT " << dut << " page " << page;
            }
        }
        // Asked again, as the verify does: the same bytes.
        const Layout e2 = Expected(x, patterns[2]);
        EXPECT_EQ(DutPage(PageDataGet(l, 0), 2), ExpectedHeaderPage(Header(spec, e2), 0, eccFrom));
        // The block's other pages, and the pages of other blocks, are the image's.
        for (u32 page : {headerPages, geometry.pagesPerBlk - 1}) {
            const PageData data = PageDataGet(l, page);
            EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(data, 3), ImagePage(l, page)) << page;
        }
        ImageWindow(100, 1);
        EXPECT_EQ(DutPage(PageDataGet(100, 0), 1), ImagePage(100, 0));
    }
}

// The first bytes of the header pages on this device, written out: the header's 16-bit words
// exchanged for the FlashFX 3.3 and BCM5892 targets, in natural order for Tera, whose spare bytes
// are exchanged instead.
TEST_P(Fx33HeaderPages, WorkedExamplesOnThisDevice)
{
    Option("Serial Number", 0x04030201);
    ASSERT_FALSE(BuildWith({{}, {100}}));
    const u32 l = HeaderLogical();
    ImageWindow(l, 1);
    const PageData data = PageDataGet(l, 0);
    const std::vector<u8> none = DutPage(data, 0);
    const std::vector<u8> one = DutPage(data, 1);
    const bool tera = S().pages == HeaderPages::Tera;
    const std::vector<u8> head = tera ? std::vector<u8>{'d', 'B', 'B', 'M', '5', '.', '0', '0', 1, 2, 3, 4}
                                      : std::vector<u8>{'B', 'd', 'M', 'B', '.', '5', '0', '0', 2, 1, 4, 3};
    EXPECT_EQ(std::vector<u8>(none.begin(), none.begin() + 12), head);
    // Entries 0 and 1 (the header blocks, flagged) and 2 (bad block 100 on the second DUT),
    // then an unused entry; read in the header's natural order.
    auto le32 = [](const std::vector<u8>& b, std::size_t at) {
        return u32{b[at]} | u32{b[at + 1]} << 8 | u32{b[at + 2]} << 16 | u32{b[at + 3]} << 24;
    };
    auto entry = [&](const std::vector<u8>& page, u32 e) { return le32(tera ? page : Exchanged(page, true), 48 + 4 * e); };
    EXPECT_EQ(entry(none, 0), 0x10001FFFu);
    EXPECT_EQ(entry(none, 1), 0x10001FFEu);
    EXPECT_EQ(entry(none, 2), 0xFFFFFFFFu);
    EXPECT_EQ(entry(one, 2), 100u);
    EXPECT_EQ(entry(one, 3), 0xFFFFFFFFu);
    // Bytes 36-38 name the other header block.
    const std::vector<u8> natural = tera ? none : Exchanged(none, true);
    EXPECT_EQ(natural[36] | natural[37] << 8 | natural[38] << 16, tera ? 8190 : 8191);
    EXPECT_EQ(le32(natural, 24), 8192u - 194u + (tera ? 32u : 0u));
    // The spare signature as the device word order holds it.
    const std::vector<u8> spare(none.begin() + 2048, none.begin() + 2054);
    const std::vector<u8> image = ImagePage(l, 0);
    switch (S().pages) {
    case HeaderPages::Plain:
        EXPECT_EQ(spare, std::vector<u8>(image.begin() + 2048, image.begin() + 2054));
        break;
    case HeaderPages::Bcm5892:
        EXPECT_EQ(spare, (std::vector<u8>{0x0F, image[2049], 0x64, 0x42, 0x12, 0xD9}));
        break;
    case HeaderPages::Tera:
        EXPECT_EQ(spare, (std::vector<u8>{0x0F, 0xFF, 0x64, 0x42, 0x12, 0xD9}));
        EXPECT_EQ(none[2048 + 44], 0xC2);
        EXPECT_EQ(none[2048 + 45], 0xC2);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Fx33HeaderPages, ::testing::ValuesIn(kAllSchemes),
                         [](const auto& info) { return SchemeLabel(info.param); });

// ---- "ECC store from" and the page sizes the header-page ECC refuses ----

class Fx33EccFrom : public SchemeFixture {
protected:
    bool Logged(const std::string& text) const { return LogHas(sim.host, text); }
};

TEST_F(Fx33EccFrom, Bcm5892TakesWhatFitsAndWarnsOtherwise)
{
    const struct {
        bool set;
        u32 value;
        u32 taken;
        const char* warning;
    } cases[] = {
        {false, 0, 32, nullptr},
        {true, 20, 20, nullptr},
        {true, 50, 50, nullptr},
        {true, 51, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
        {true, 70000, 32, "WARNNING! The value 70000 of [ECC store from] is invalid, max #50 allowed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Destroy();
        ClearBadBlocks();
        sim.host.EventLogClear();
        if (c.set) {
            Option(kOptEccFrom, c.value);
        }
        BadBlocks(0, {100});
        Build(208);
        ASSERT_FALSE(PowerUp());
        EXPECT_EQ(c.warning != nullptr,
                  sim.host.EventLogText().find("WARNNING! The value") != std::string::npos);
        if (c.warning != nullptr) {
            EXPECT_TRUE(Logged(c.warning));
        }
        EXPECT_TRUE(Logged(TextFormat("ECC result store from #%d byte of spare area, 0 based.\n", c.taken)));
        const HeaderSpec spec{8192, 192, 64, 2048, 0};
        const Layout e = LayOut(8192, 192, {100}, false);
        ImageWindow(8190, 1);
        EXPECT_EQ(DutPage(PageDataGet(8190, 0), 0),
                  Bcm5892HeaderPage({2048, true}, ImagePage(8190, 0), Header(spec, e), 0, c.taken));
    }
}

TEST_F(Fx33EccFrom, TeraNeedsTheOptionAndAValueThatFits)
{
    Destroy();
    HostException missing = ExpectRaise([&] { Build(263); });
    EXPECT_EQ(missing.code, 545u);
    EXPECT_EQ(missing.text, "<<ECC store from>> missed, check Database !!!");

    const struct {
        u32 mainWords, spareWords;
        u8 width;
        u32 most;  // the largest F whose codes end in the spare area
    } pages[] = {{1024, 32, 16, 52}, {512, 16, 8, 13}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.mainWords);
        geometry.mainWords = p.mainWords;
        geometry.spareWords = p.spareWords;
        geometry.devWidth = p.width;
        for (u32 value : {p.most, p.most + 1}) {
            Destroy();
            Option(kOptEccFrom, value);
            if (value > p.most) {
                const HostException e = ExpectRaise([&] { Build(263); });
                EXPECT_EQ(e.code, 553u);
                EXPECT_EQ(e.text, "'ECC store from' has bad value");
                continue;
            }
            Build(263);
            ASSERT_FALSE(PowerUp());
            const u32 mainBytes = p.mainWords * p.width / 8;
            const HeaderSpec spec{8192, 160, 64, mainBytes, 0};
            ImageWindow(8191, 1);
            EXPECT_EQ(DutPage(PageDataGet(8191, 0), 3),
                      TeraHeaderPage({mainBytes, p.width == 16}, ImagePage(8191, 0),
                                     Header(spec, LayOut(8192, 160, {}, true)), 0, value));
        }
    }
}

// Main areas other than 512 and 2048 bytes: the header page is refused, the rest of the image
// is served.
TEST_F(Fx33EccFrom, OtherPageSizesRefuseTheHeaderPage)
{
    const struct {
        u32 id;
        u32 code;
        const char* text;
    } cases[] = {{208, 553, "Page size note supported yet!\n"}, {263, 545, ""}};
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.pagesPerBlk = 64;
    Option(kOptEccFrom, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Destroy();
        Build(c.id);
        ASSERT_FALSE(PowerUp());
        const u32 l = c.id == 263 ? 8191 : 8190;
        ImageWindow(l, 1);
        const HostException e = ExpectRaise([&] { PageDataGet(l, 0); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(DutPage(PageDataGet(l, 1), 0), ImagePage(l, 1));
    }
}

} // namespace
