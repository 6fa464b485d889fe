// What tells the multiple partition schemes apart: registrations and destructor lines, the
// special bad-block mark tables, the blank pages of the MLC scheme, the valid page counts of
// Harman V2 and the on-chip ECC of "Skip with mixed ECC".
#include "PartitionSchemeFixture.h"
#include "partition/BBMgr_GenericMPF.h"
#include "partition/BBMgr_QualcommMPF.h"

#include "ose/OseKernel.h"

#include <cstring>
#include <string>

namespace {

using namespace partition_format;

using QmpVariantsTest = PartitionSchemeFixture;

constexpr const char* kQualcommChain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

TEST_F(QmpVariantsTest, RegisteredByIdWithTheirFilesClassesAndDestructorLines)
{
    enum Kind { QUALCOMM_MPF, GENERIC_MPF, OTHER };
    const struct {
        u32 id;
        const char* name;
        const char* file;
        Kind kind;
        const char* dtor;  // before the BBMgr_Qualcomm chain
    } cases[] = {
        {26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF.cpp", QUALCOMM_MPF, "BBMgr_QualcommMPF: dtor\n"},
        {105, "Marvell File System", "..\\BBMgr_Marvell.cpp", OTHER, "BBMgr_Marvell: dtor\n"},
        {114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip.cpp", GENERIC_MPF, "BBMgr_GenericMPF: dtor\n"},
        {116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF.cpp", GENERIC_MPF, "BBMgr_GenericMPF: dtor\n"},
        {129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp", GENERIC_MPF, "BBMgr_GenericMPF: dtor\n"},
        {136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF.cpp", OTHER, "BBMgr_InfinionMPF: dtor\n"},
        {153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp", OTHER, "BBMgr_SkipMPF_MLC: dtor\n"},
        {190, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF.cpp", OTHER, "BBMgr_HarmanMPF: dtor\n"},
        {217, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP.cpp", OTHER, "BBMgr_Skip_MPF_OMAP: dtor\n"},
        {221, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2.cpp", OTHER, "BBMgr_HarmanMPF_V2: dtor\n"},
        {259, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC.cpp", OTHER, "BBMgr_Skip_MixedECC: dtor\n"},
    };
    SetPartitionsEverywhere({{0, 99, 90}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Registered registered = RegistrationOf(c.id);
        EXPECT_EQ(registered.name, c.name);
        EXPECT_EQ(registered.file, c.file);
        Build(c.id);
        EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(scheme), nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF*>(scheme) != nullptr, c.kind == QUALCOMM_MPF);
        EXPECT_EQ(dynamic_cast<BBMgr_GenericMPF*>(scheme) != nullptr, c.kind == GENERIC_MPF);
        EXPECT_EQ(markOffset, 0u);
        EXPECT_EQ(scheme->FillBadBlocksWithZeros(), c.id == 129 ? 1 : 0);
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtor) + kQualcommChain);
    }
}

// ---- special bad-block mark tables ----

struct PageGeometry {
    const char* name;
    u8 width;
    u32 mainWords;
    u32 spareWords;
};
constexpr PageGeometry kThisDevice{"x16 1024+32", 16, 1024, 32};
constexpr PageGeometry kGeometries[] = {
    kThisDevice,
    {"x8 512+16", 8, 512, 16},
    {"x16 256+8", 16, 256, 8},
    {"x8 2048+64", 8, 2048, 64},
    {"x16 2048+64", 16, 2048, 64},
    {"x8 4096+224", 8, 4096, 224},
};

class MarkTableTest : public QmpVariantsTest {
protected:
    void Use(const PageGeometry& g)
    {
        geometry.devWidth = g.width;
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
    }
    void MarkOptionsSet(const partition_format::MarkOptions& o)
    {
        Option("Special BB Mark Valid", o.valid);
        Option("Bad Block Marker Offset", o.offset);
        Option("Bad Block Mark Masks", o.masks);
    }
    // The table the scheme offers, or empty; `entries` codes of it.
    std::vector<u16> Offered(u32 entries) { return scheme->HasSpecialBBmark() ? SpecialMarkTable(entries) : std::vector<u16>{}; }

    void SetUp() override
    {
        QmpVariantsTest::SetUp();
        SetPartitionsEverywhere({{0, 99, 90}});
    }
};

// The option-driven table: its length by the spare bytes (26), the main-area bytes (217) or 64
// codes (153, 190, 221), its codes by the bus width, the page size and the three options.
TEST_F(MarkTableTest, OptionDrivenTables)
{
    const struct {
        u32 id;
        u32 entries[std::size(kGeometries)];
    } schemes[] = {
        {26, {64, 16, 16, 64, 128, 224}},
        {217, {64, 16, 16, 64, 224, 224}},
        {153, {64, 64, 64, 64, 64, 64}},
        {190, {64, 64, 64, 64, 64, 64}},
        {221, {64, 64, 64, 64, 64, 64}},
    };
    const MarkOptions options[] = {
        {0, 0, 0}, {1, 3, 2}, {1, 7, 1}, {0, 9, 2}, {1, 10, 9}, {1, 14, 0},
    };
    for (const auto& s : schemes) {
        for (std::size_t g = 0; g < std::size(kGeometries); ++g) {
            Use(kGeometries[g]);
            for (const MarkOptions& o : options) {
                SCOPED_TRACE(testing::Message() << "ID " << s.id << " " << kGeometries[g].name << " options " << o.valid
                                                << "," << o.offset << "," << o.masks);
                MarkOptionsSet(o);
                Build(s.id);
                const u32 mainBytes = kGeometries[g].mainWords * kGeometries[g].width / 8;
                EXPECT_EQ(Offered(s.entries[g]), QmpMarkTable(s.entries[g], kGeometries[g].width, mainBytes, o));
                Destroy();
            }
        }
    }
}

// The worked example on this device, and the largest marker offsets the tables take.
TEST_F(MarkTableTest, MarkerOffsetInsideTheTable)
{
    MarkOptionsSet({1, 3, 2});
    Build(26);
    EXPECT_EQ(SpecialMarkTable(64), MarkTable(64, {{0, 5}, {3, 5}}));
    Destroy();

    const struct {
        u32 id;
        PageGeometry g;
        u32 offset;
        bool taken;
    } cases[] = {
        {26, kThisDevice, 62, true},         {26, kThisDevice, 63, false},
        {217, kGeometries[4], 222, true},    {217, kGeometries[4], 223, false},
        {26, kGeometries[4], 126, true},     {26, kGeometries[4], 127, false},
        {153, kGeometries[1], 62, true},     {190, kThisDevice, 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ID " << c.id << " " << c.g.name << " offset " << c.offset);
        Use(c.g);
        MarkOptionsSet({1, c.offset, 0});
        if (c.taken) {
            Build(c.id);
            EXPECT_NE(scheme->GetSpecialBBmark()[c.offset], 0u);
        } else {
            const HostException e = ExpectRaise([&] { Build(c.id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, "'Bad Block Marker Offset' has bad value");
            EXPECT_EQ(sim.host.MemLiveBlocks(), 4u) << "no table taken";
        }
        Destroy();
    }
    // Without the valid flag the offset is not used, whatever it holds.
    MarkOptionsSet({0, 5000, 0});
    Build(26);
    EXPECT_EQ(SpecialMarkTable(64), MarkTable(64, {{0, 1}}));
}

// The fixed tables: 18 bytes (Marvell, also "Generic Multiple Partition"), 55 codes (Infinion,
// offered for pages of more than 512 words); neither reads the mark options.
TEST_F(MarkTableTest, FixedTables)
{
    const std::vector<u16> generic16{1, 0, 0, 0, 0, 1, 15};
    const std::vector<u16> generic8{3, 0, 0, 0, 0, 3, 15};
    const std::vector<u16> infinion16 = MarkTable(29, {{0, 1}, {26, 1}, {27, 1}});
    const std::vector<u16> infinion8 = MarkTable(55, {{0, 3}, {52, 3}, {53, 3}});
    const struct {
        u32 id;
        PageGeometry g;
        std::vector<u16> offered;
    } cases[] = {
        {105, kThisDevice, generic16},     {105, kGeometries[1], generic8},  {105, kGeometries[2], generic16},
        {136, kThisDevice, infinion16},    {136, kGeometries[3], infinion8}, {136, kGeometries[1], {}},
        {136, kGeometries[2], {}},
    };
    MarkOptionsSet({1, 3, 2});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ID " << c.id << " " << c.g.name);
        Use(c.g);
        sim.host.OptionsAskedClear();
        Build(c.id);
        EXPECT_EQ(Offered(static_cast<u32>(c.offered.size())), c.offered);
        EXPECT_EQ(sim.host.OptionsAsked().count("Special BB Mark Valid"), 0u);
        Destroy();
    }
}

// "Skip with mixed ECC" builds the table of ID 26 and offers none.
TEST_F(MarkTableTest, MixedEccOffersNoTable)
{
    Build(259);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(sim.host.MemLiveBlocks(), 5u);
}

TEST_F(MarkTableTest, OtherBusWidthsAreRefused)
{
    geometry.devWidth = 32;
    for (u32 id : {26u, 105u, 114u, 116u, 129u, 136u, 153u, 190u, 217u, 221u, 259u}) {
        SCOPED_TRACE(id);
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
}

// ---- "Skip with mixed ECC": on-chip ECC from partition 2's start ----

TEST_F(QmpVariantsTest, MixedEccTurnsOnChipEccOnFromPartitionTwo)
{
    const struct {
        Partitions parts;
        std::vector<std::pair<int, int>> states;  // block, answer
    } cases[] = {
        {{{0, 63, 60}, {64, 199, 100}}, {{0, 0}, {63, 0}, {64, 15}, {200, 15}, {8191, 15}}},
        {{{0, 63, 60}}, {{0, 0}, {64, 0}, {8191, 0}}},
        {{{0, 63, 60}, {}, {100, 199, 50}}, {{150, 0}, {8191, 0}}},
    };
    for (const auto& c : cases) {
        SetPartitions(c.parts);
        Build(259);
        for (const auto& [block, state] : c.states) {
            EXPECT_EQ(scheme->QueryExpOnChipECCState(block), state) << block;
        }
        Destroy();
    }
}

// ---- "Multiple Parition Skip for MLC": blank pages not programmed ----

TEST_F(QmpVariantsTest, MlcLeavesBlankPagesOutOfAProgramJob)
{
    SetPartitions({{0, 99, 90}});
    Build(153);
    PowerUp();
    ImageWindow(3, 1);
    std::memset(WindowPage(3, 5), 0xFF, PageBytes());
    std::memset(WindowPage(3, 6), 0xFF, PageBytes() - 1);          // the last spare byte is not blank
    std::memset(WindowPage(3, 7) + 1, 0xFF, PageBytes() - 1);      // the first main byte is not blank
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
    ose::DebugOutputClear();
    const PageData blank = PageDataGet(3, 5);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(blank.data, (std::array<u8*, 4>{}));
    EXPECT_EQ(ose::DebugOutput(), "Page Skip on Blk = 3, Page = 5\n");
    for (u32 page : {4u, 6u, 7u}) {
        EXPECT_EQ(PageDataGet(3, page).data[0], WindowPage(3, page)) << page;
    }
    EXPECT_EQ(PageDataGetRead(3, 5), WindowPage(3, 5)) << "reads are not left out";
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
    EXPECT_EQ(PageDataGet(3, 5).data[0], WindowPage(3, 5)) << "verified as usual";
}

// ---- "Harman Multiple Partition V2 style": valid page counts of partitions 5 and up ----

class HarmanV2Test : public QmpVariantsTest {
protected:
    // Six consecutive partitions of ten blocks; partition 5 holds 3 blocks, partition 6 two.
    Partitions Six() const
    {
        Partitions parts;
        for (u32 k = 0; k < 6; ++k) {
            parts.push_back({10 * k, 10 * k + 9, k == 4 ? 3u : k == 5 ? 2u : 5u});
        }
        return parts;
    }
    void ValidPages(u32 partition, u32 pages) { Option("QMP Partition " + std::to_string(partition) + " validpagecnt", pages); }
};

TEST_F(HarmanV2Test, LastDataBlockProgrammedAsFarAsTheValidPagesReach)
{
    SetPartitions(Six());
    ValidPages(5, 130);  // two whole blocks and pages 0 to 2 of the third
    ValidPages(6, 10);   // fewer than one block: none of its last data block
    ValidPages(7, 1);
    Build(221);
    EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition 4 validpagecnt"), 0u);
    EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition 7 validpagecnt"), 0u);
    PowerUp();
    ImageWindow(40, 20);
    for (u32 page = 0; page < 64; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(PageDataGet(41, page).data[0], WindowPage(41, page)) << "not a last data block";
        const PageData last = PageDataGet(42, page);
        EXPECT_EQ(last.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(last.data[0], page <= 2 ? WindowPage(42, page) : nullptr);
        EXPECT_EQ(PageDataGet(51, page).data[0], nullptr);
        EXPECT_EQ(PageDataGet(50, page).data[0], WindowPage(50, page));
        EXPECT_EQ(PageDataGetRead(42, page), WindowPage(42, page)) << "reads are not limited";
    }
}

TEST_F(HarmanV2Test, CountsReadOnlyForConsecutiveUsedPartitionsFromFive)
{
    // Partition 1 unused: no count is read, even with partitions 2 to 6 in use.
    Partitions parts = Six();
    parts[0] = {};
    SetPartitions(parts);
    Build(221);
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition " + std::to_string(n) + " validpagecnt"), 0u) << n;
    }
    Destroy();

    // Six partitions: the count of partition 6 is mandatory.
    SetPartitions(Six());
    ValidPages(5, 130);
    const HostException e = ExpectRaise([&] { Build(221); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 6 validpagecnt");
}

} // namespace
