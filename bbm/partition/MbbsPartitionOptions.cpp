#include "MbbsPartitionOptions.h"

#include "OptionBadValue.h"
#include "TextFormat.h"

namespace MbbsPartitionOptions {

const char* const kOptStart = "ALG_MBBS: Partition %d Start";
const char* const kOptLength = "ALG_MBBS: Partition %d Length";
const char* const kOptSize = "ALG_MBBS: Partition %d Size";

bool Read(BadBlockMgr& scheme, u32 index, const Partition* previous, Partition& part, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    const int n = static_cast<int>(index);
    const bool given = api_p->SpecialFeatureGet(TextFormat(kOptStart, n).c_str(), &part.start) &&
                       api_p->SpecialFeatureGet(TextFormat(kOptLength, n).c_str(), &part.length) &&
                       api_p->SpecialFeatureGet(TextFormat(kOptSize, n).c_str(), &part.size);
    if (!given) {
        return false;
    }
    if (part.length > part.size) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Partition size too small for data.");
    }
    if (index >= 2 && previous != nullptr && previous->start + previous->size > part.start) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Partition overlap.");
    }
    if (part.start >= scheme.m_dev_blocks) {
        OptionBadValueRaise(api_p, __LINE__, file, kOptStart, index);
    }
    if (part.size == 0 || u64{part.start} + part.size > scheme.m_dev_blocks) {
        OptionBadValueRaise(api_p, __LINE__, file, kOptSize, index);
    }
    return true;
}

} // namespace MbbsPartitionOptions
