// The load-module configuration and the algorithm signature, read back from the built program's
// own sections as the platform's loader and the host read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// A minimal ELF section reader for 32- and 64-bit files of either byte order.
class ElfFile {
public:
    explicit ElfFile(const char* path)
    {
        // Opened at the end so that tellg gives the file size; the seek back to 0 has to come
        // before the read.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        m_bytes.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    }

    // More than 64 bytes are required because the header of a 64-bit ELF file is that long, and
    // the fixed offsets used later must lie inside the data.
    bool Valid() const { return m_bytes.size() > 64 && m_bytes[0] == 0x7F && m_bytes[1] == 'E'; }
    bool BigEndian() const { return m_bytes[5] == 2; }

    // Builds a number from up to eight bytes in the file's byte order: 0x12 0x34 gives 0x1234 in a
    // big-endian file and 0x3412 in a little-endian one. An offset past the end throws through
    // at().
    u_int64_t Word(std::size_t offset, unsigned bytes) const
    {
        u_int64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const u_int64_t b = static_cast<unsigned char>(m_bytes.at(offset + i));
            value |= BigEndian() ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        return value;
    }

    std::optional<std::string> Section(const std::string& name) const
    {
        // Byte 4 tells 64-bit files from 32-bit ones, and the header fields below sit at different
        // offsets in the two.
        const bool wide = m_bytes[4] == 2;
        const u_int64_t shoff = wide ? Word(0x28, 8) : Word(0x20, 4);
        const unsigned shentsize = static_cast<unsigned>(Word(wide ? 0x3A : 0x2E, 2));
        const unsigned shnum = static_cast<unsigned>(Word(wide ? 0x3C : 0x30, 2));
        const unsigned shstrndx = static_cast<unsigned>(Word(wide ? 0x3E : 0x32, 2));
        // Reads one section header field, 4 bytes wide in 32-bit files and 8 in 64-bit ones, at
        // the offset that fits the class.
        auto field = [&](unsigned index, unsigned narrowAt, unsigned wideAt) {
            const std::size_t base = shoff + static_cast<u_int64_t>(index) * shentsize;
            return wide ? Word(base + wideAt, 8) : Word(base + narrowAt, 4);
        };
        auto offsetOf = [&](unsigned i) { return field(i, 0x10, 0x18); };
        auto sizeOf = [&](unsigned i) { return field(i, 0x14, 0x20); };
        // Section names are not stored in the headers but in a string table, itself a section,
        // whose index the file header gives.
        const u_int64_t names = offsetOf(shstrndx);
        for (unsigned i = 0; i < shnum; ++i) {
            // The name offset is the first field of a section header and 4 bytes wide in both
            // classes, so it needs no case split.
            const std::size_t nameAt = names + Word(shoff + static_cast<u_int64_t>(i) * shentsize, 4);
            if (std::string(&m_bytes.at(nameAt)) == name) {
                return std::string(m_bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(i)),
                                   m_bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(i) + sizeOf(i)));
            }
        }
        // An absent section yields an empty optional, which callers tell apart from a section with
        // no bytes.
        return std::nullopt;
    }

    // A 32-bit word of a section's bytes in the file's own byte order.
    u_int32_t Word32(const std::string& bytes, std::size_t offset) const
    {
        u_int32_t value = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const u_int32_t b = static_cast<unsigned char>(bytes.at(offset + i));
            value |= BigEndian() ? b << (8 * (3 - i)) : b << (8 * i);
        }
        return value;
    }

private:
    std::vector<char> m_bytes;
};

std::string CString(const std::string& bytes, std::size_t offset, std::size_t width)
{
    const std::string field = bytes.substr(offset, width);
    // Without a terminator find returns npos, and the whole field is kept.
    return field.substr(0, field.find('\0'));
}

bool AllZero(const std::string& bytes, std::size_t from, std::size_t to)
{
    // The range excludes its end, and an empty range counts as zero. The index is unchecked, so
    // callers assert the record size first.
    for (std::size_t i = from; i < to; ++i) {
        if (bytes[i] != '\0') {
            return false;
        }
    }
    return true;
}

TEST(LoadModuleRecords, ConfigurationRecordHasItsFixedLayout)
{
    // The path names the running program itself, so the records tested are those linked into this
    // binary.
    ElfFile elf("/proc/self/exe");
    ASSERT_TRUE(elf.Valid());
    const auto record = elf.Section(".lmcon");
    ASSERT_TRUE(record.has_value());
    // 68 bytes of header fields plus a text area of 4096.
    ASSERT_EQ(record->size(), 4164u);
    EXPECT_EQ(elf.Word32(*record, 0), 0x2BAD4ADAu);
    EXPECT_EQ(elf.Word32(*record, 4), 4096u);
    // The length of the configuration text, checked again below against the text itself.
    EXPECT_EQ(elf.Word32(*record, 8), 270u);
    EXPECT_TRUE(AllZero(*record, 12, 20));
    EXPECT_TRUE(AllZero(*record, 24, 36));
    EXPECT_EQ(CString(*record, 36, 32), "OSE load module");
    // The name has 15 characters, so the rest of its 32-byte field, from 51 up to 68, must be
    // padding.
    EXPECT_TRUE(AllZero(*record, 36 + 15, 68));

    const std::string text = CString(*record, 68, 4096);
    ASSERT_EQ(text.size(), 270u);
    EXPECT_TRUE(AllZero(*record, 68 + 270, 4164));
    const std::regex layout(
        "OSE_LM_IDENTITY=([0-9A-Fa-f]{8})\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=([0-9A-Fa-f]{8})\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n");
    std::smatch match;
    // A full match fixes the order of the keys and rules out extra lines; the identity and the
    // main process name are captured to be compared.
    ASSERT_TRUE(std::regex_match(text, match, layout)) << text;
    EXPECT_EQ(match[1], match[2]) << "the main process is named by the identity";
}

TEST(LoadModuleRecords, SignatureRecordHasItsTitleAndKeysInOrder)
{
    ElfFile elf("/proc/self/exe");
    ASSERT_TRUE(elf.Valid());
    const auto record = elf.Section(".algo_sig");
    ASSERT_TRUE(record.has_value());
    // A title of 40 bytes, a text of 1000 and 12 closing bytes that must be zero.
    ASSERT_EQ(record->size(), 1052u);
    EXPECT_EQ(CString(*record, 0, 40), "Tessaly Corporation Algorithm");
    // The title is 29 characters long, and padding fills its field up to 40.
    EXPECT_TRUE(AllZero(*record, 29, 40));
    const std::string text = CString(*record, 40, 1000);
    const std::regex layout(
        "OS=OSE 4\\.3\\.1\n"
        "Compiler=[^\n]+\n"
        "Builddate=(January|February|March|April|May|June|July|August|September|October|November|December) "
        "[0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
        "Encryption=1\n"
        "Signature=[0-9A-Fa-f]{58}");
    // The whole text must match, so the keys keep their order and nothing, not even a newline, may
    // follow the 58 digits of the signature.
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    EXPECT_TRUE(AllZero(*record, 1040, 1052));
}

} // namespace
