/*
 * Builds the load-module configuration and the algorithm signature as compile-time constants, each
 * placed in its own section of the image. MakeConfiguration and MakeSignature start from zeroed
 * records and fill them through CopyText, so unused bytes stay zero. The load address is the
 * exception: the constructor of a static object writes it when the module starts.
 */
#include "lm_config.h"

#include <cstring>

#define LM_LINE(text) text "\n"

namespace {
constexpr char kLmText[] =
    LM_LINE("OSE_LM_IDENTITY=" NANDALG_LM_IDENTITY)
    LM_LINE("OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000")
    LM_LINE("OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000")
    LM_LINE("OSE_LM_POOL_SIZE=0x8000")
    LM_LINE("OSE_LM_SUPERVISOR_MODE=YES")
    LM_LINE("OSE_LM_MAIN_NAME=" NANDALG_LM_IDENTITY)
    LM_LINE("OSE_LM_MAIN_STACK_SIZE=0x1000")
    LM_LINE("OSE_LM_MAIN_PRIORITY=20");
// sizeof counts the terminating zero, hence 9 for eight characters.
static_assert(sizeof(NANDALG_LM_IDENTITY) == 9, "the load-module identity is eight hexadecimal digits");
static_assert(sizeof(kLmText) - 1 == 270, "the configuration text is 270 bytes");

constexpr char kSignatureText[] =
    "OS=OSE 4.3.1\n"
    "Compiler=GNU C++ " __VERSION__ "\n"
    "Builddate=" NANDALG_BUILD_DATE "\n"
    "Encryption=1\n"
    "Signature=" NANDALG_SIGNATURE;
static_assert(sizeof(NANDALG_SIGNATURE) == 59, "the signature value is 58 hexadecimal digits");
static_assert(sizeof(kSignatureText) <= 1000, "the signature text fits its record");

// M includes the source's terminating zero, so the copied text stays terminated, and a text too
// long for its field stops the build.
template <std::size_t N, std::size_t M>
constexpr void CopyText(char (&dst)[N], const char (&src)[M])
{
    static_assert(M <= N, "text fits its field");
    for (std::size_t i = 0; i < M; ++i) {
        dst[i] = src[i];
    }
}

constexpr LmConfiguration MakeConfiguration()
{
    LmConfiguration record{};
    record.magic = LM_CONFIGURATION_MAGIC;
    record.text_capacity = sizeof record.text;
    // The length leaves out the terminating zero that CopyText does copy: 270, not 271.
    record.text_length = sizeof kLmText - 1;
    CopyText(record.title, "OSE load module");
    CopyText(record.text, kLmText);
    return record;
}

constexpr AlgoSignature MakeSignature()
{
    AlgoSignature record{};
    CopyText(record.title, "Tessaly Corporation Algorithm");
    CopyText(record.text, kSignatureText);
    return record;
}

// The record's own load address is known only once the module is placed.
struct LoadAddressInit {
    LoadAddressInit()
    {
        lm_configuration.load_address = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&lm_configuration));
    }
};
} // namespace

// Not const, because LoadAddressInit writes to it at start-up. The used attribute keeps a record
// that no code here reads from being dropped.
__attribute__((section(".lmcon"), used)) LmConfiguration lm_configuration = MakeConfiguration();
__attribute__((section(".algo_sig"), used)) const AlgoSignature algo_signature = MakeSignature();
static LoadAddressInit s_loadAddressInit;
