// Registrations of the zone, read-back, special-mark and large-page skip schemes: selectable by
// their unique ID, with their display names and source file names.
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <string>

namespace {

using SkipVariantRegistrationTest = SchemeFixture;

struct Registration {
    u32 id;
    const char* name;
    const char* file;
    const char* dtorLine;  // the scheme's own destructor line
};

const Registration kRegistrations[] = {
    {21, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip.cpp", "BBMgr_1000_Logical_Block_Skip: dtor\n"},
    {23, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip.cpp", "BBMgr_Thales_Nav_Skip: dtor\n"},
    {54, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2.cpp", "BBMgr_2_1000_LogBlock_Skip: dtor\n"},
    {60, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark.cpp", "BBMgr_Skip_BBMark: dtor\n"},
    {88, "Skip_Inventec", "..\\BBMgr_Skip_Inventec.cpp", "BBMgr_Skip_Inventec: dtor\n"},
    {94, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB.cpp", "BBMgr_Skip_RGB: dtor\n"},
    {107, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea.cpp", "BBMgr_Skip_PRA: dtor\n"},
    {140, "BBM_ReadBack", "..\\BBMgr_ReadBack.cpp", "BBMgr_ReadBack: dtor\n"},
    {146, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A.cpp", "BBMgr_EMP_SDKR2A:\tdtor\n"},
    {150, "Magellan Navigation large blocks", "..\\BBMgr_Magellan_Nav_Skip.cpp", "BBMgr_Magellan_Nav_Skip: dtor\n"},
};

TEST_F(SkipVariantRegistrationTest, RegisteredWithNameAndFile)
{
    for (const auto& r : kRegistrations) {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(r.id), &query)) << r.id;
        const char* name = nullptr;
        const char* file = nullptr;
        ASSERT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name));
        ASSERT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_STREQ(name, r.name);
        EXPECT_STREQ(file, r.file);
    }
}

// Construct by "Bad block handling type" names the scheme in the event log; destruction runs the
// scheme's destructor, then the base's. The geometry suits every one of them (8-bit large pages).
TEST_F(SkipVariantRegistrationTest, SelectedByTheOptionAndDestroyedThroughTheBase)
{
    geometry = {2048, 100, 64, 40, 2048, 64, 8};
    Option("Required good block area: Start block", 100);
    Option("Required good block area: Number of blocks", 0);
    Option("Bad Block Marker Offset", 0);
    Option("Blocks of Private Area", 50);
    for (const auto& r : kRegistrations) {
        sim.host.EventLogClear();
        Build(r.id);
        EXPECT_EQ(sim.host.EventLog().front(), std::string("Bad blocking scheme = ") + r.name);
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), std::string(r.dtorLine) + "BadBlockMgr: dtor\n") << r.id;
    }
}

} // namespace
