// "Generic MPF NFC_IMX_ECC & BBT": the NFC table partitions with the bad-block table in one page
// that the image carries as a placeholder ("Bbt0" 01 FF at its start) in page 0 of its last
// block: per DUT the linear bitmap from byte 0, the signature behind it at main words / 4 and
// the i.MX27/i.MX31 controller's Hamming codes; the table block is programmed before the image.
// "Generic MPF IMX27 BBT" lends its constructor.
#pragma once

#include "NfcTablePartitions.h"
#include "partition/BBMgr_Qualcomm.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_Qualcomm {
public:
    static constexpr const char* kFile = "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp";

    BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    NFC_TABLE_PARTITION_OVERRIDES
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override;
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

private:
    // "Debug Messages in Eventlog", read again at each use.
    u32 DebugLevel() const;
    // Where the signature lies: main words / 4 bytes into the page.
    u32 SignatureAt() const { return m_mainarea_sz_words / 4; }

    NfcTablePartitions m_layer;
};
