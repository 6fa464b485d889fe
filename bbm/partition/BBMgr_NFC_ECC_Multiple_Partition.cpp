// "NFC MPF": "Generic Multiple Partition" with a special bad-block mark table of its own, always
// offered, and the socket's bad blocks filled with zeros by the engine.
#include "BBMgr_GenericMPF.h"
#include "BBSchemeRegistration.h"
#include "PartitionMarkTables.h"

#include <memory>

namespace {
constexpr const char* kFile = "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp";
} // namespace

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_NFC_ECC_Multiple_Parition>(params);
    }

    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_nfc_bbmark_p.get(); }
    ~BBMgr_NFC_ECC_Multiple_Parition() override = default;

private:
    std::unique_ptr<u16[]> m_nfc_bbmark_p;  // the table offered, from the ordinary heap
};

BB_SCHEME_REGISTER("NFC MPF", kFile, 129, BBMgr_NFC_ECC_Multiple_Parition::Construct)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
{
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
    }
    m_nfc_bbmark_p.reset(new u16[PartitionMarkTables::kNfc.entries]);
    PartitionMarkTables::FixedFill(PartitionMarkTables::kNfc, m_dev_word_size, m_nfc_bbmark_p.get());
}
