// The five registrations of the management page schemes: display names, files, bases, the mark
// offset and the destructor lines.
#include "PartitionSchemeFixture.h"
#include "partition/BBMgr_Qualcomm.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace partition_format;

using ManagementSchemesTest = PartitionSchemeFixture;

// Looks each scheme up by its ID, checks what the registration answers, then builds the scheme
// through the fixture and destroys it, comparing the debug output with the expected lines. C++
// destroys a derived part before its bases, so these two lines close the output of every row.
constexpr const char* kSkipChain = "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

TEST_F(ManagementSchemesTest, RegisteredByIdWithTheirFilesBasesAndDestructorLines)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
        bool qualcomm;
        const char* dtor;  // before the BBMgr_Skip chain
    } cases[] = {
        {51, "Voicemate2", "..\\BBMgr_Voicemate2.cpp", false, "BBMgr_Voicemate2: dtor\n"},
        {65, "Voicemate2", "..\\BBMgr_Voicemate2_1_27.cpp", false, "BBMgr_Voicemate2_1: dtor\n"},
        {237, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS.cpp", true, "BBMgr_MPF_BTTS: dtor\nBBMgr_Qualcomm: dtor\n"},
        {261, "Skip ECC BL", "..\\BBMgr_Skip_ECC_BL.cpp", true, "BBMgr_Skip_ECC_BL: dtor\nBBMgr_Qualcomm: dtor\n"},
        {267, "Skip Avaya", "..\\BBMgr_Skip_Avaya.cpp", false, ""},
    };
    // What each needs to initialise: contiguous partitions with attributes, the language count,
    // a work space of 140 blocks.
    Partitions parts;
    // Nine back-to-back ranges of ten blocks, each with a length of 8: j = 3 gives blocks 30 to
    // 39, and the last range ends at block 89.
    for (u32 j = 0; j < 9; ++j) {
        parts.push_back({10 * j, 10 * j + 9, 8});
    }
    SetPartitions(parts);
    for (u32 j = 1; j <= 16; ++j) {
        Option("QMP Partition " + std::to_string(j) + " Attribute", 0);
    }
    Option("Voicemate2 - language cnt", 4);
    sim.host.WorkSpaceResize(140 * 64 * 2112);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        // ASSERT leaves the whole test on failure, as the queries below need the callback.
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query));
        const char* name = nullptr;
        const char* file = nullptr;
        EXPECT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name));
        EXPECT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(file, c.file);
        Build(c.id);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(scheme), nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(scheme) != nullptr, c.qualcomm);
        EXPECT_EQ(markOffset, 0u);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        // Cleared after the build, so that lines printed earlier cannot enter the comparison.
        ose::DebugOutputClear();
        Destroy();
        // ID 237 must give four lines, its own two and then the chain; ID 267 has an empty entry
        // and must give the chain alone.
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtor) + kSkipChain);
    }
}

} // namespace
