// A partition-family scheme that builds pages of its own per socket, driven as the engine drives
// it: the page shape of the fixture's geometry for the format references, and the page a DUT is
// handed (a per-DUT page expected).
#pragma once

#include "PartitionSchemeFixture.h"
#include "support/ManagementPageFormats.h"

#include <gtest/gtest.h>

class ManagementPageFixture : public PartitionSchemeFixture {
protected:
    mgmt_format::PageShape Shape() const
    {
        const u32 bytes = geometry.devWidth / 8u;
        return {geometry.mainWords * bytes, geometry.spareWords * bytes, geometry.pagesPerBlk};
    }
    mgmt_format::Page DutPageOf(u32 block, u32 page, int dut)
    {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        return DutPage(data, dut);
    }
};
