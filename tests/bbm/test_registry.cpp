#include "skip/BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "bbm/SchemeRegistrations.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

namespace {

using RegistryTest = SchemeFixture;

// Keeps the registry as the module's start-up left it, whatever a test adds.
class RegistrySnapshot {
public:
    RegistrySnapshot() : m_count(BadBlockMgr::iNumBBQEntries)
    {
        std::copy(std::begin(BadBlockMgr::BBQ_Ptrs), std::end(BadBlockMgr::BBQ_Ptrs), m_entries);
    }
    ~RegistrySnapshot()
    {
        std::copy(std::begin(m_entries), std::end(m_entries), BadBlockMgr::BBQ_Ptrs);
        BadBlockMgr::iNumBBQEntries = m_count;
    }

private:
    BadBlockMgr::BB_QUERY_FP m_entries[BadBlockMgr::BBQ_MAX_ENTRIES];
    int m_count;
};

// Registrations with faults, for the registry's error paths.
constexpr BBSchemeRecord kNoName{nullptr, "..\\NoName.cpp", 9001, BBMgr_Skip::Construct};
constexpr BBSchemeRecord kNoCtor{"No constructor", "..\\NoCtor.cpp", 9002, nullptr};
bool RefusesEverything(BadBlockMgr::BB_SUPPORT_QUERY_E, void**) { return false; }
bool RefusesFileName(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    return q != BadBlockMgr::BB_QUERY_FILE_NAME && QueryBBScheme<kNoCtor>(q, answer);
}

std::string RegisteredName(BadBlockMgr::BB_QUERY_FP query)
{
    const char* name = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
    return name != nullptr ? name : "";
}

TEST_F(RegistryTest, EveryListedSchemeIsRegisteredInTheListedOrder)
{
    ASSERT_GE(BadBlockMgr::iNumBBQEntries, 4);
    const auto* listed = std::begin(kSchemeRegistrations);
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        u32 id = 0;
        ASSERT_TRUE(BadBlockMgr::QueryUniqueID(BadBlockMgr::BBQ_Ptrs[i], &id));
        listed = std::find_if(listed, std::end(kSchemeRegistrations),
                              [&](const SchemeRegistration& r) { return r.id == id; });
        ASSERT_NE(listed, std::end(kSchemeRegistrations)) << "ID " << id << " out of order or not listed";
        EXPECT_EQ(RegisteredName(BadBlockMgr::BBQ_Ptrs[i]), listed->name) << "ID " << id;
        ++listed;
    }
    // In order and no more than listed: with the counts equal, every listed scheme is built.
    EXPECT_EQ(static_cast<std::size_t>(BadBlockMgr::iNumBBQEntries), std::size(kSchemeRegistrations));
}

TEST_F(RegistryTest, RegistrationsOfTheFrameworkSchemes)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
    } cases[] = {{0, "None", "..\\BBMgr_None.cpp"},
                 {1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp"},
                 {181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage.cpp"},
                 {278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC.cpp"}};
    for (const auto& c : cases) {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query)) << c.id;
        EXPECT_EQ(RegisteredName(query), c.name);
        const char* file = nullptr;
        EXPECT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_STREQ(file, c.file);
        void* answer = &answer;
        EXPECT_FALSE(query(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &answer));
        EXPECT_EQ(answer, &answer) << "nothing stored for an unknown question";
    }
}

TEST_F(RegistryTest, AliasesBuildTheSkipSchemeUnderTheirOwnName)
{
    const struct {
        u32 id;
        const char* name;
    } cases[] = {{1, "Skip Bad Blocks"}, {181, "Skip with Atmel BBM Largepage"}, {278, "Skip With 3 ByteECC"}};
    for (const auto& c : cases) {
        sim.host.EventLogClear();
        Build(c.id);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(scheme), nullptr) << c.id;
        EXPECT_EQ(sim.host.EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        Destroy();
    }
}

TEST_F(RegistryTest, SelectionErrors)
{
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();
    HostException missing = ExpectRaise([&] { BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(missing.code, 553u);
    EXPECT_EQ(missing.text, "Missing parameter: Bad block handling type");

    const struct {
        u32 id;
        const char* text;
    } unknown[] = {{5, "Unsupported Bad block handling type ID=0x 5"},
                   {0x1FF, "Unsupported Bad block handling type ID=0x1FF"}};
    for (const auto& c : unknown) {
        Option(BadBlockMgr::m_spec_func_BB_type, c.id);
        HostException e = ExpectRaise([&] { BadBlockMgr::Construct(&params, nullptr); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }
    // Another option may select the scheme.
    Option("Inner scheme", 0);
    scheme = BadBlockMgr::Construct(&params, "Inner scheme");
    EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(scheme), nullptr);
    Option("Inner scheme", 78);
    EXPECT_EQ(ExpectRaise([&] { BadBlockMgr::Construct(&params, "Inner scheme"); }).text,
              "Unsupported Inner scheme ID=0x4E");
}

TEST_F(RegistryTest, FaultyRegistrations)
{
    RegistrySnapshot keep;
    BadBlockMgr::AddBBScheme(&QueryBBScheme<kNoName>);
    BadBlockMgr::AddBBScheme(&QueryBBScheme<kNoCtor>);
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();

    Option(BadBlockMgr::m_spec_func_BB_type, 9001);
    EXPECT_EQ(ExpectRaise([&] { BadBlockMgr::Construct(&params, nullptr); }).text,
              "Error querying BadBlocking Scheme");
    Option(BadBlockMgr::m_spec_func_BB_type, 9002);
    EXPECT_EQ(ExpectRaise([&] { BadBlockMgr::Construct(&params, nullptr); }).text,
              "Error constructing BadBlocking Scheme");

    BadBlockMgr::BB_QUERY_FP query = &RefusesEverything;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(5, &query));
    EXPECT_EQ(query, nullptr);
    const char* name = "stale";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&QueryBBScheme<kNoName>, &name));
    EXPECT_EQ(name, nullptr);

    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&query);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&QueryBBScheme<kNoCtor>, &params, &out));
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&RefusesEverything, &params, &out));
    EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&query)) << "out left alone";
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &query));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &params, &out));
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(out), nullptr);
    out->DeleteObj();
}

constexpr BBSchemeRecord kBetween{"Between", "..\\Between.cpp", 2, BBMgr_Skip::Construct};
constexpr BBSchemeRecord kFirst{"First", "..\\First.cpp", 0, BBMgr_Skip::Construct};

TEST_F(RegistryTest, RegistrationsTakeTheirPlaceByUniqueIdWhateverTheOrderTheyCome)
{
    RegistrySnapshot keep;
    const int before = BadBlockMgr::iNumBBQEntries;
    BadBlockMgr::AddBBScheme(&RefusesEverything);  // no ID: stays behind every numbered entry
    BadBlockMgr::AddBBScheme(&QueryBBScheme<kBetween>);
    BadBlockMgr::AddBBScheme(&QueryBBScheme<kFirst>);
    ASSERT_EQ(BadBlockMgr::iNumBBQEntries, before + 3);
    std::vector<u32> ids;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries - 1; ++i) {
        u32 id = 0;
        ASSERT_TRUE(BadBlockMgr::QueryUniqueID(BadBlockMgr::BBQ_Ptrs[i], &id)) << i;
        ids.push_back(id);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Equal IDs keep the order they came in: the module's "None" before the later ID 0.
    EXPECT_EQ(RegisteredName(BadBlockMgr::BBQ_Ptrs[0]), "None");
    EXPECT_EQ(RegisteredName(BadBlockMgr::BBQ_Ptrs[1]), "First");
    EXPECT_EQ(RegisteredName(BadBlockMgr::BBQ_Ptrs[2]), "Skip Bad Blocks");
    EXPECT_EQ(RegisteredName(BadBlockMgr::BBQ_Ptrs[3]), "Between");
    EXPECT_EQ(BadBlockMgr::BBQ_Ptrs[BadBlockMgr::iNumBBQEntries - 1], &RefusesEverything);
}

TEST_F(RegistryTest, TableTakesAtMost256Registrations)
{
    RegistrySnapshot keep;
    while (BadBlockMgr::iNumBBQEntries < BadBlockMgr::BBQ_MAX_ENTRIES) {
        const int before = BadBlockMgr::iNumBBQEntries;
        EXPECT_EQ(BadBlockMgr::AddBBScheme(&RefusesEverything), before + 1);
    }
    ose::DebugOutputClear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&RefusesEverything), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_EQ(ose::DebugOutput(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
}

TEST_F(RegistryTest, ListingOfAllRegistrations)
{
    RegistrySnapshot keep;
    for (int i = 0; i < 20; ++i) {  // enough to pass the 1024-character flush
        BadBlockMgr::AddBBScheme(&RefusesFileName);
    }
    ose::DebugOutputClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    const std::string out = ose::DebugOutput();
    EXPECT_EQ(out.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_NE(out.find("    None                          \tID=0x 0  FileName=..\\BBMgr_None.cpp   \n"),
              std::string::npos);
    EXPECT_NE(out.find("    Skip with Atmel BBM Largepage \tID=0xB5  FileName=..\\BBMgr_Skip_Atmel_Largepage.cpp\n"),
              std::string::npos);
    std::size_t errors = 0;
    for (std::size_t at = out.find("Error querying BadBlocking Scheme\n"); at != std::string::npos;
         at = out.find("Error querying BadBlocking Scheme\n", at + 1)) {
        ++errors;
    }
    EXPECT_EQ(errors, 20u);

    BadBlockMgr::BBQ_Ptrs[BadBlockMgr::iNumBBQEntries++] = nullptr;
    HostException e = ExpectRaise([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: fpQuery!=NULL");
}

} // namespace
