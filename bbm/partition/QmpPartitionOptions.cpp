#include "QmpPartitionOptions.h"

#include "TextFormat.h"

namespace QmpPartitionOptions {

const Names kQmp{"QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", nullptr};
const Names kQmpAttribute{"QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
                          "QMP Partition %d Attribute"};
const Names kImp{"IMP Partition %d Start", "IMP Partition %d End", "IMP Partition %d Length", nullptr};

const char* const kEndExceedsDevice = "Partition End Address exceeds device size.";

namespace {

u32 OptionRead(BadBlockMgr& scheme, const char* format, u32 number, bool mandatory, u32 absent, const char* file)
{
    const std::string name = TextFormat(format, static_cast<int>(number));
    u32 value = absent;
    if (mandatory) {
        scheme.SFValueGetPrivate(name.c_str(), &value, __LINE__, file);
    } else if (!scheme.m_api_p->SpecialFeatureGet(name.c_str(), &value)) {
        value = absent;
    }
    return value;
}

} // namespace

void ReadPartition(BadBlockMgr& scheme, const Names& names, const Rules& rules, const Figures& figures, u32 index,
                   const char* file)
{
    const u32 number = rules.firstNumber + index;
    figures.start[index] = OptionRead(scheme, names.start, number, rules.mandatory, UNUSED, file);
    figures.end[index] = OptionRead(scheme, names.end, number, rules.mandatory, UNUSED, file);
    figures.length[index] = OptionRead(scheme, names.length, number, rules.mandatory, 0, file);
    if (names.attribute != nullptr && figures.attribute != nullptr) {
        figures.attribute[index] = OptionRead(scheme, names.attribute, number, rules.mandatory, 0, file);
    }
    figures.span[index] = figures.end[index] - figures.start[index] + 1;
    if (figures.end[index] > rules.endLimit && figures.end[index] != UNUSED) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kEndExceedsDevice);
    }
}

} // namespace QmpPartitionOptions
