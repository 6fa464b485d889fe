#include "FlashBbtPage.h"

#include <cstring>

namespace FlashBbt {

const u8 m_saBBMark[BLOCKS_PER_BYTE] = {0xFC, 0xF3, 0xCF, 0x3F};
const u8 m_sTableMagic[2][SIGNATURE_BYTES] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
const char* const kBitmapTooSmall = "BB-table cannot hold the device's blocks.";
const char* const kSectorLayoutMissing = "BB-table page needs 512-byte sectors with 16 spare bytes each.";

namespace {
// The largest main area the sector layout is built for: 16 sectors.
constexpr u32 kMaxSectors = 16;
constexpr u32 kBlocksPerSector = BLOCKS_PER_BYTE * NFC_SECTOR_DATA;  // 2048
} // namespace

void SignatureWrite(u8* at, TABLE_COPY_E copy) { std::memcpy(at, Signature(copy), SIGNATURE_BYTES); }

bool IsSignature(const u8* at, TABLE_COPY_E copy) { return std::memcmp(at, Signature(copy), SIGNATURE_BYTES) == 0; }

bool IsAnySignature(const u8* at) { return IsSignature(at, TABLE_MAIN) || IsSignature(at, TABLE_MIRROR); }

bool NfcSectorLayoutFits(u32 mainBytes, u32 spareBytes)
{
    const u32 sectors = mainBytes / NFC_SECTOR_DATA;
    return mainBytes % NFC_SECTOR_DATA == 0 && sectors >= 1 && sectors <= kMaxSectors &&
           spareBytes >= NFC_SPARE_GROUP * sectors;
}

void NfcLinearToSector(u8* page, u32 mainBytes, u32 spareBytes)
{
    if (!NfcSectorLayoutFits(mainBytes, spareBytes)) {
        return;
    }
    const u32 sectors = mainBytes / NFC_SECTOR_DATA;
    u8 groups[kMaxSectors * NFC_SPARE_GROUP];
    std::memcpy(groups, page + mainBytes, NFC_SPARE_GROUP * sectors);
    // From the last sector down, so that no sector is overwritten before it moves.
    for (u32 s = sectors; s-- > 1;) {
        std::memmove(page + NFC_SECTOR_BYTES * s, page + NFC_SECTOR_DATA * s, NFC_SECTOR_DATA);
    }
    for (u32 s = 0; s < sectors; ++s) {
        std::memcpy(page + NFC_SECTOR_BYTES * s + NFC_SECTOR_DATA, groups + NFC_SPARE_GROUP * s, NFC_SPARE_GROUP);
    }
}

void NfcSectorToLinear(u8* page, u32 mainBytes, u32 spareBytes)
{
    if (!NfcSectorLayoutFits(mainBytes, spareBytes)) {
        return;
    }
    const u32 sectors = mainBytes / NFC_SECTOR_DATA;
    u8 groups[kMaxSectors * NFC_SPARE_GROUP];
    for (u32 s = 0; s < sectors; ++s) {
        std::memcpy(groups + NFC_SPARE_GROUP * s, page + NFC_SECTOR_BYTES * s + NFC_SECTOR_DATA, NFC_SPARE_GROUP);
    }
    for (u32 s = 1; s < sectors; ++s) {
        std::memmove(page + NFC_SECTOR_DATA * s, page + NFC_SECTOR_BYTES * s, NFC_SECTOR_DATA);
    }
    std::memcpy(page + mainBytes, groups, NFC_SPARE_GROUP * sectors);
}

void LogicToPhysicalPage(const u8* logic, u8* physical)
{
    constexpr u32 kUnit = NFC_SECTOR_DATA + BCH_UNIT_PARITY;
    for (u32 s = 0; s < BCH_UNITS; ++s) {
        std::memcpy(physical + kUnit * s, logic + NFC_SECTOR_DATA * s, NFC_SECTOR_DATA);
        std::memcpy(physical + kUnit * s + NFC_SECTOR_DATA, logic + BCH_MAIN_BYTES + BCH_UNIT_PARITY * s,
                    BCH_UNIT_PARITY);
    }
    constexpr u32 kParityBytes = BCH_UNITS * BCH_UNIT_PARITY;
    std::memcpy(physical + kUnit * BCH_UNITS, logic + BCH_MAIN_BYTES + kParityBytes, BCH_SPARE_BYTES - kParityBytes);
}

void PhysicalToLogicPage(const u8* physical, u8* logic)
{
    constexpr u32 kUnit = NFC_SECTOR_DATA + BCH_UNIT_PARITY;
    for (u32 s = 0; s < BCH_UNITS; ++s) {
        std::memcpy(logic + NFC_SECTOR_DATA * s, physical + kUnit * s, NFC_SECTOR_DATA);
        std::memcpy(logic + BCH_MAIN_BYTES + BCH_UNIT_PARITY * s, physical + kUnit * s + NFC_SECTOR_DATA,
                    BCH_UNIT_PARITY);
    }
    constexpr u32 kParityBytes = BCH_UNITS * BCH_UNIT_PARITY;
    std::memcpy(logic + BCH_MAIN_BYTES + kParityBytes, physical + kUnit * BCH_UNITS, BCH_SPARE_BYTES - kParityBytes);
}

void TableWordsToPage(const u16* words, u32 count, u32 wordSize, u8* page)
{
    for (u32 k = 0; k < count; ++k) {
        if (wordSize == 2) {
            page[2 * k] = static_cast<u8>(words[k] >> 8);
            page[2 * k + 1] = static_cast<u8>(words[k]);
        } else {
            page[k] = static_cast<u8>(words[k]);
        }
    }
}

u32 MixedStyleGeometry::PagesPerBlock() const
{
    const u64 perPage = u64{BLOCKS_PER_BYTE} * mainBytes;
    return perPage == 0 ? 0 : static_cast<u32>((devBlocks + perPage - 1) / perPage);
}

void MixedStyleTableBuild(u8* page, const MixedStyleGeometry& geometry, u32 p, TABLE_COPY_E copy,
                          const BadBlockMgr::BadBlkTable* list, u32 listed, const TablePageRs& code)
{
    for (u32 s = 0; s < geometry.Sectors(); ++s) {
        u8* sector = page + NFC_SECTOR_BYTES * s;
        u8* group = sector + NFC_SECTOR_DATA;
        std::memset(sector, ALL_GOOD, NFC_SECTOR_DATA);
        if (s == MIXED_VERSION_GROUP) {
            group[0] = VERSION;
        }
        if (geometry.SectorInDevice(p, s)) {
            SignatureWrite(group + MIXED_SIGNATURE_AT, copy);
            const u64 base = geometry.SectorBase(p, s);
            for (u32 k = 0; k < listed; ++k) {
                const u32 block = list[k].bad_blk;
                if (block >= base && block < base + kBlocksPerSector) {
                    const u32 entry = static_cast<u32>(block - base);
                    sector[EntryByte(entry)] &= EntryMask(entry);
                }
            }
        }
        code.Encode(sector, group + MIXED_PARITY_AT);
    }
}

MIXED_STYLE_READ_E MixedStyleTableDecode(const u8* page, const MixedStyleGeometry& geometry, u32 p,
                                         const TablePageRs& code, u8 dutBit, u8* info)
{
    for (u32 s = 0; s < geometry.Sectors() && geometry.SectorInDevice(p, s); ++s) {
        const u8* sector = page + NFC_SECTOR_BYTES * s;
        const u8* group = sector + NFC_SECTOR_DATA;
        if (!IsAnySignature(group + MIXED_SIGNATURE_AT)) {
            return MIXED_READ_SIGNATURE;
        }
        u8 parity[TablePageRs::PARITY_BYTES];
        code.Encode(sector, parity);
        if (std::memcmp(parity, group + MIXED_PARITY_AT, TablePageRs::PARITY_BYTES) != 0) {
            return MIXED_READ_ECC;
        }
        const u64 base = geometry.SectorBase(p, s);
        BadEntriesVisit(sector, NFC_SECTOR_DATA, 0xFFFFFFFFu, LinearPlace, [&](u32 entry) {
            if (base + entry < geometry.devBlocks) {
                info[base + entry] = static_cast<u8>(info[base + entry] | dutBit);
            }
        });
    }
    return MIXED_READ_OK;
}

} // namespace FlashBbt
