#include "MtkV310Pages.h"

#include "ByteFields.h"
#include "ecc/MtkSectorBch4.h"

#include <cstring>

namespace MtkV310Pages {

namespace {
constexpr u32 kBrlytBoot1First = 12;
constexpr u32 kBrlytLastLimit = 16;
constexpr u32 kBrlytStride = 20;
constexpr u32 kBrlytFirst = 8;
constexpr u32 kBrlytLimit = 12;
constexpr u32 kCbrFirstCode = 64;
constexpr u32 kListLastBoot = 20;
constexpr u32 kListFirstCode = 24;
constexpr u32 kListCodeLimit = 28;
constexpr u32 kListStride = 16;
constexpr u32 kListFirst = 36;
constexpr u32 kListLimit = 40;
// The space page's words: code images 1 to 10 from word 2, the U-Image and B-Image ranges at
// 32 to 35, code images 11 to 20 from word 36, the sum at 67.
constexpr u32 kSpaceEntryWords = 3;
constexpr u32 kSpaceLowFirst = 2;
constexpr u32 kSpaceLowImages = 10;
constexpr u32 kSpaceHighFirst = 6;
constexpr u32 kSpaceImages = 20;
constexpr u32 kSpaceUImage = 32;
constexpr u32 kSpaceBImage = 34;
constexpr u32 kSpaceSum = 67;
constexpr u32 kNone = 0xFFFFFFFFu;

void WordPut(u8* main, u32 word, u32 value) { ByteFields::PutLE32(main + 4 * word, value); }
} // namespace

void ConvertFormat(const u8* page, u32 mainBytes, u8* sectors)
{
    for (u32 s = 0; s < mainBytes / SECTOR_MAIN; ++s) {
        std::memcpy(sectors + SECTOR_BYTES * s, page + SECTOR_MAIN * s, SECTOR_MAIN);
        std::memcpy(sectors + SECTOR_BYTES * s + SECTOR_MAIN, page + mainBytes + SECTOR_SPARE * s, SECTOR_SPARE);
    }
}

void SectorEccPut(u8* sectors, u32 mainBytes)
{
    for (u32 s = 0; s < mainBytes / SECTOR_MAIN; ++s) {
        u8* sector = sectors + SECTOR_BYTES * s;
        make_ecc_512_4bit_v31(sector, sector + MTK_BCH4_MESSAGE_BYTES);
    }
}

void BrlytPatch(u8* main, const Plan& plan)
{
    const u32 boots = plan.im.BootCount();
    // With a single boot image the field of boot image 1 keeps the image's bytes.
    if (boots > 1) {
        ByteFields::PutLE32(main + kBrlytBoot1First, plan.boot[1].first);
    }
    ByteFields::PutLE32(main + kBrlytLastLimit, plan.boot[boots - 1].limit);
    for (u32 j = 1; j < boots; ++j) {
        ByteFields::PutLE32(main + kBrlytStride * j + kBrlytFirst, plan.boot[j].first);
        ByteFields::PutLE32(main + kBrlytStride * j + kBrlytLimit, plan.boot[j].limit);
    }
}

void CbrPatch(u8* main, const Plan& plan) { ByteFields::PutLE32(main + kCbrFirstCode, plan.firstCodeBlock); }

void ListPatch(u8* main, const Plan& plan)
{
    ByteFields::PutLE32(main + kListLastBoot, plan.lastBootBlock);
    ByteFields::PutLE32(main + kListFirstCode, plan.firstCodeBlock);
    ByteFields::PutLE32(main + kListCodeLimit, plan.codeLimitBlock);
    const u32 n = plan.im.CodeCount() - (plan.im.LastIsBImage() ? 1 : 0);
    for (u32 i = 1; i < n; ++i) {
        if (plan.im.Code(i).Is(MtkImImage::ATTR_U_IMAGE)) {
            continue;
        }
        ByteFields::PutLE32(main + kListStride * i + kListFirst, plan.code[i].first);
        ByteFields::PutLE32(main + kListStride * i + kListLimit, plan.code[i].limit);
    }
}

void SpacePatch(u8* main, const Plan& plan)
{
    const MtkImFile& im = plan.im;
    auto firstBlock = [&](u32 j) { return plan.code[j].first / plan.pagesPerBlock; };
    auto lastBlock = [&](u32 j) { return plan.code[j].last / plan.pagesPerBlock; };
    for (u32 k = 1; k <= kSpaceImages && k < im.CodeCount(); ++k) {
        const MtkImImage& image = im.Code(k);
        if (image.Is(MtkImImage::ATTR_U_IMAGE) || image.Is(MtkImImage::ATTR_B_IMAGE)) {
            continue;
        }
        const u32 word = (k <= kSpaceLowImages ? kSpaceLowFirst : kSpaceHighFirst) + kSpaceEntryWords * (k - 1);
        const u32 first = firstBlock(k);
        WordPut(main, word, first);
        WordPut(main, word + 1, lastBlock(k));
        WordPut(main, word + 2, image.allowance != 0 ? first + image.allowance - 1 : lastBlock(k));
    }
    const u32 u = im.UImage();
    WordPut(main, kSpaceUImage, u != kNone ? firstBlock(u) : kNone);
    WordPut(main, kSpaceUImage + 1, u != kNone ? lastBlock(u) : kNone);
    const u32 b = im.CodeCount() - 1;
    WordPut(main, kSpaceBImage, im.LastIsBImage() ? firstBlock(b) : kNone);
    WordPut(main, kSpaceBImage + 1, im.LastIsBImage() ? lastBlock(b) : kNone);
    u32 sum = 0;
    for (u32 w = 0; w < kSpaceSum; ++w) {
        sum += ByteFields::GetLE32(main + 4 * w);
    }
    WordPut(main, kSpaceSum, sum);
}

bool MappingPatch(u8* main, u32 mainBytes, const MtkImImage& image, u32 tablePage, const u32* idxMap, u32 mapBlocks)
{
    const u32 perPage = mainBytes / 4;
    const u64 first = u64{tablePage} * perPage;
    if (first >= image.blocks) {
        return false;
    }
    const u64 end = first + perPage < image.blocks ? first + perPage : image.blocks;
    for (u64 i = first; i < end; ++i) {
        const u64 logical = u64{image.start} + i + 1;
        ByteFields::PutLE32(main + 4 * (i - first), logical < mapBlocks ? idxMap[logical] : kNone);
    }
    return true;
}

void RemarkPage(u8* page, u32 pageBytes, const char* text, u32 textBytes, u32 mark)
{
    std::memset(page, 0xFF, pageBytes);
    std::memcpy(page, text, textBytes);
    ByteFields::PutLE16(page + BI_OFFSET, mark);
}

} // namespace MtkV310Pages
