// The registrations of the EFS, v2.1, XOR-remapping, L300 and internal-ECC schemes: display
// names, file names, classes, the alias's constructor, and the destructor lines each ends with.
#include "PartitionSchemeFixture.h"
#include "partition/BBMgr_QualcommEFS.h"
#include "partition/BBMgr_QualcommMPF_21.h"

#include "ose/OseKernel.h"

#include <string>

namespace {

using PartitionRegistrationsTest = PartitionSchemeFixture;

// Compares each registration's answers with its row, then builds the scheme, checks its place in
// the class hierarchy and destroys it under a cleared debug log. These three lines end every row's
// output because each scheme derives from BBMgr_Qualcomm, whose destructor runs after those of the
// classes derived from it.
constexpr const char* kQualcommChain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

TEST_F(PartitionRegistrationsTest, RegisteredByIdWithTheirFilesClassesAndDestructorLines)
{
    // The kinds exclude each other: OTHER demands that both the EFS and the v2.1 cast fail. ID 43
    // is OTHER despite the EFS in its name.
    enum Kind { EFS, V21, OTHER };
    const struct {
        u32 id;
        const char* name;
        const char* file;
        Kind kind;
        const char* dtor;  // before the BBMgr_Qualcomm chain
    } cases[] = {
        {9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS.cpp", EFS, "BBMgr_QualcommEFS: dtor\n"},
        {43, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS.cpp", OTHER, "BBMgr_QualcommSkipEFS: dtor\n"},
        {56, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS.cpp", EFS,
         "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
        {86, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom.cpp", OTHER, "BBMgr_BH200_Broadcom: dtor\n"},
        {115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21.cpp", V21, "BBMgr_QualcommMPF_21: dtor\n"},
        {182, "NComputing L300 0.4", "..\\BBMgr_NC_L300_04.cpp", OTHER, "BBMgr_NC_L300_04: dtor\n"},
        {257, "MPF IECC", "..\\BBMgr_MPF_IECC.cpp", OTHER, ""},
        {266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance.cpp", V21, "BBMgr_QualcommMPF_21: dtor\n"},
    };
    SetPartitions({{0, 99, 90}});
    // The same range again, numbered from 0 and with a count of one: blocks 0 to 99, length 90.
    Option("QMP Max Partitions", 1);
    Option("QMP Data Offset", 0);
    Option("QMP Partition 0 Start", 0);
    Option("QMP Partition 0 End", 99);
    Option("QMP Partition 0 Length", 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Registered registered = RegistrationOf(c.id);
        EXPECT_EQ(registered.name, c.name);
        EXPECT_EQ(registered.file, c.file);
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query));
        BadBlockMgr::BB_CONSTRUCT_FP ctor = nullptr;
        EXPECT_TRUE(BadBlockMgr::QueryConstructor(query, &ctor));
        // The pointers must match for IDs 115 and 266 and differ for the other six. ID 266 has its
        // own name and file but the same constructor, so its destructor line equals that of 115.
        EXPECT_EQ(ctor == &BBMgr_QualcommMPF_21::Construct, c.kind == V21);
        Build(c.id);
        EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(scheme), nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommEFS*>(scheme) != nullptr, c.kind == EFS);
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF_21*>(scheme) != nullptr, c.kind == V21);
        EXPECT_EQ(markOffset, 0u);
        ose::DebugOutputClear();
        Destroy();
        // ID 56 gives five lines, two of its own before the chain; ID 257 gives only the chain's
        // three.
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtor) + kQualcommChain);
    }
}

} // namespace
