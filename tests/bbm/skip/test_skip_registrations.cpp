// The registrations of the MLC, PAN boot-area and skip variant schemes: ID, display name,
// source file, the class built (a BBMgr_Skip or not) and its destructor lines.
#include "skip/BBMgr_Skip.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <string>

namespace {

using SkipRegistrationsTest = SchemeFixture;

TEST_F(SkipRegistrationsTest, RegisteredAndBuiltByTheirId)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
        bool isSkip;
        const char* dtorLines;
    } cases[] = {
        {98, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC.cpp", false, "BBMgr_Skip_MLC: dtor\n"},
        {127, "PAN No Map style", "..\\BBMgr_PAN_No_Map.cpp", false, "BBMgrPAN_No_Map: dtor\n"},
        {138, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2.cpp", false, "BBMgr_Skip_MLC2: dtor\n"},
        {139, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp", false, "BBMgr_Skip_MLC3: dtor\n"},
        {169, "PAN No Map Config style", "..\\BBMgr_PAN_No_Map_Config.cpp", false, "BBMgrPAN_No_Map_Config: dtor\n"},
        {176, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4.cpp", false, "BBMgr_Skip_MLC4: dtor\n"},
        {186, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5.cpp", false, "BBMgr_Skip_MLC5: dtor\n"},
        {192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC.cpp", false, "BBMgr_Skip_Monahans_ECC: dtor\n"},
        {209, "Block 0 Only", "..\\BBMgr_Block0Only.cpp", true, "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\n"},
        {242, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC.cpp", true, "BBMgr_Skip: dtor\n"},
        {251, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC.cpp", true, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\n"},
        {254, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC.cpp", true,
         "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\n"},
    };
    geometry.mainWords = 2048;  // a page the PAN schemes know
    geometry.spareWords = 64;
    for (const auto& c : cases) {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query)) << c.id;
        const char* name = nullptr;
        const char* file = nullptr;
        EXPECT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name));
        EXPECT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(file, c.file);

        sim.host.EventLogClear();
        Build(c.id);
        EXPECT_EQ(sim.host.EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(scheme) != nullptr, c.isSkip) << c.id;
        EXPECT_EQ(scheme->GetBadBlockMarkOffset(), 0u) << c.id;
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtorLines) + "BadBlockMgr: dtor\n") << c.id;
    }
}

} // namespace
