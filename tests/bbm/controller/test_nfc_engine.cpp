// The table read-back of the NFC table and mixed-style schemes driven by the engine itself, across
// power cycles of one session: a fresh device after a device set with tables is failed as mixed,
// and a table page only partly readable is not taken (the engine scans the marks instead).
#include "support/EngineFixture.h"
#include "support/NfcBbtFormats.h"
#include "support/PartitionFormats.h"

namespace {

namespace fmt = nfc_bbt_format;
namespace part = partition_format;

// The engine on devices of the module's page shape, with table pages written as a target left them.
class TableEngine : public EngineFixture {
protected:
    explicit TableEngine(u32 blocks) : EngineFixture(SmallDevices(blocks)) {}
    // A table page in page 0 of `block`, in the words of the 16-bit bus.
    void WriteTable(int dut, u32 block, const fmt::Bytes& page) { DevicePageWrite(dut, block, 0, fmt::EngineWords(page, 2)); }
};

class NfcTableEngine : public TableEngine {
protected:
    NfcTableEngine() : TableEngine(kBlocks) {}
    void SetUp() override
    {
        TableEngine::SetUp();
        Host().OptionSet("Bad block handling type", 220);
        Host().OptionSet("BBT Enabled", 0);
        Host().OptionSet("bad block detection", 1);
        for (const auto& [name, value] : part::OptionValues({{0, 19, 16}, {24, 31, 8}})) {
            Host().OptionSet(name, value);
        }
    }
    bool Mixed(u8 dutMask) const
    {
        for (const SimHost::MisCompareReport& r : sim->host.MisCompares()) {
            if (r.dutMask == dutMask && r.address == FAILMARK_MIXED_DEVICES) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(NfcTableEngine, FreshDeviceAfterADeviceSetWithTables)
{
    for (int dut = 0; dut < 4; ++dut) {
        WriteTable(dut, kBlocks - 1, fmt::HeaderTablePage(2112, 2048, 2, false, {static_cast<u32>(3 + dut)}));
    }
    CreateInitialized();
    nand->PowerUp();
    EXPECT_TRUE(sim->host.MisCompares().empty());
    for (u32 block = 3; block < 7; ++block) {
        EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[block], 1u << (block - 3)) << "from the tables";
    }
    nand->PowerDown();

    // The next device set: DUT 2 is a fresh device.
    Dut(2).Store().Clear();
    nand->PowerUp();
    EXPECT_TRUE(Mixed(0x4));
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_FALSE(Mixed(0xB));
    nand->PowerDown();
}

class MixedStyleEngine : public TableEngine {
protected:
    static constexpr u32 kBigBlocks = 4096;
    MixedStyleEngine() : TableEngine(kBigBlocks) {}
    void SetUp() override
    {
        TableEngine::SetUp();
        Host().OptionSet("Bad block handling type", 156);
        Host().OptionSet("bad block detection", 2);
        const std::vector<std::pair<std::string, u32>> options = {
            {"QMP Partition 1 Start", 0},    {"QMP Partition 1 End", 4087}, {"QMP Partition 1 Length", 4000},
            {"QMP Partition 1 Attribute", 0xFFFF0001u},
            {"QMP Partition 2 Start", 4088}, {"QMP Partition 2 End", 4095}, {"QMP Partition 2 Length", 2},
            {"QMP Partition 2 Attribute", 0xFFFF0003u},
        };
        for (const auto& [name, value] : options) {
            Host().OptionSet(name, value);
        }
    }
};

// DUT 1's factory bad block 3000 lies in sector 1 of its table page, whose code is broken: the
// table is not taken, and the engine's own scan finds the block.
TEST_F(MixedStyleEngine, PartlyReadableTableIsNotTaken)
{
    Dut(1).FactoryBadBlocksSet({3000});
    const fmt::Bytes erasedImage(2112, 0xFF);
    for (int dut = 0; dut < 4; ++dut) {
        const std::set<u32> bad = dut == 1 ? std::set<u32>{3000} : std::set<u32>{};
        for (u32 block : {4088u, 4089u}) {
            fmt::Bytes page = fmt::MixedStyleTablePage(erasedImage, kBigBlocks, 2048, 2, 0, true, bad);
            if (dut == 1) {
                page[(528 + 512 + 6) ^ 1] = static_cast<u8>(page[(528 + 512 + 6) ^ 1] ^ 0x01);  // sector 1's code
            }
            WriteTable(dut, block, page);
        }
    }
    CreateInitialized();
    nand->PowerUp();
    EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[3000], 0x2);
    nand->PowerDown();

    // With every sector readable the table is taken: its bad blocks without any mark.
    for (int dut = 0; dut < 4; ++dut) {
        Dut(dut).Store().Clear();
        const std::set<u32> bad = {static_cast<u32>(2500 + dut)};
        WriteTable(dut, 4089, fmt::MixedStyleTablePage(erasedImage, kBigBlocks, 2048, 2, 0, true, bad));
    }
    sim->host.EventLogClear();
    nand->PowerUp();
    EXPECT_FALSE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    for (u32 dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[2500 + dut], 1u << dut);
    }
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[3000], 0);
    nand->PowerDown();
}

} // namespace
