// The boot area of the PAN schemes: blocks 0 to m_boot_area_blocks - 1, whose top
// m_boot_reserve_blocks blocks are the reserve and the blocks below them the data part. A bad
// block of the data part is not skipped over: the k-th one takes the k-th good reserve block
// counted down from the top of the area, so every other block stays where it is. The map lives
// only here; nothing of it is written to the device. Only the data part is programmed.
// The two schemes differ only in their limit on bad blocks (BootLimitBroken).
#pragma once

#include "BadBlockMgr.h"

#include <memory>
#include <string>

class BBMgrPAN_BootArea : public BadBlockMgr {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    // Looks the page geometry up in findNumBootBlocks; `file` names the scheme in its reports.
    BBMgrPAN_BootArea(const char* file, BB_SCHEME_CTOR_PARAMS);

    // The scheme's limit on one DUT's bad blocks: the event-log line when it is broken, else empty.
    virtual std::string BootLimitBroken(u32 dut) const = 0;
    // Listed bad blocks of a DUT inside the boot area.
    u32 BootAreaBadCount(u32 dut) const;
    // The line of a DUT with more bad blocks in the boot area than it can take.
    std::string BootAreaTooManyText(u32 dut) const;
    u32 DataPartEnd() const { return m_boot_area_blocks - m_boot_reserve_blocks; }

    u32 m_boot_area_blocks;
    u32 m_boot_reserve_blocks;

private:
    // Builds one DUT's map; false when the reserve ran out (those blocks get no block).
    bool BootMapBuild(u32 dut);

    const char* m_file;
    std::unique_ptr<u32[]> m_boot_map[MAX_SOCKET_NUM];
};
