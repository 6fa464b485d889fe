// The rule the Techsonic Mode4 and Mode5 schemes share: skip bad blocks, write a table page of
// each socket's bad blocks into every page of the first good block, and place the image after
// it. The two differ only in the table's signature, the width of its count field and whether
// the table block is switched on in the host's block operation maps.
#pragma once

#include "BBMgr_Skip.h"

#include <vector>

class BBMgr_TechsonicMode : public BBMgr_Skip {
public:
    // What tells the two table formats apart.
    struct MODE_FORMAT {
        const char* signature;  // 13 characters, followed by a 0 byte and FF FF
        u32 countBytes;         // width of the little-endian count field at byte 16
        bool tableBlockMapsOn;  // switch the table block on in both block operation maps
        const char* file;       // the scheme's source file, for its error reports
    };

    static const char* const m_spec_func_offset;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;

protected:
    BBMgr_TechsonicMode(const MODE_FORMAT& format, BB_SCHEME_CTOR_PARAMS);

private:
    u32 Capacity() const;
    bool IsTableBlock(u32 logical);
    void TablePageBuild(u32 dut);

    const MODE_FORMAT& m_format;
    std::vector<u8> m_table_page[MAX_SOCKET_NUM];
    u32 m_blocks_offset;
    u8 m_no_room_duts;  // DUTs whose last image block would lie past the device end
};
