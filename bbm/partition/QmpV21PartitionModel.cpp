#include "QmpV21PartitionModel.h"

#include "PartitionGapPass.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"

namespace {

const char* const kOptMaxPartitions = "QMP Max Partitions";
const char* const kOptDataOffset = "QMP Data Offset";

void BadValue(FlashProgAPI* api_p, const char* option, u16 line, const char* file)
{
    api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("'%s' has bad value", option).c_str());
}

} // namespace

QmpV21PartitionModel::~QmpV21PartitionModel()
{
    m_block_map_p.Release();
    if (m_api_p != nullptr) {
        SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
    }
}

void QmpV21PartitionModel::LayoutBuild(BadBlockMgr& scheme, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    const u32 devBlocks = scheme.m_dev_blocks;
    u32 count = 0;
    scheme.SFValueGetPrivate(kOptMaxPartitions, &count, __LINE__, file);
    if (count == 0) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Image Error: Number of Partitions set to 0.");
    }
    // Every partition in use holds at least one block of the device.
    if (count > devBlocks) {
        BadValue(api_p, kOptMaxPartitions, __LINE__, file);
    }
    u32 offset = 0;
    scheme.SFValueGetPrivate(kOptDataOffset, &offset, __LINE__, file);

    m_num_partitions = count;
    for (std::vector<u32>* figures : {&m_part_start, &m_part_end, &m_part_length, &m_part_span}) {
        figures->assign(count, 0);
    }
    for (std::vector<u32>& counts : m_part_bad_count) {
        counts.assign(count, 0);
    }
    const u32 blockWords = scheme.m_page_sz_words * scheme.m_pages_per_blk;
    if (offset % blockWords != 0) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                              "This algorithm only supports data beginning at a block offset.");
    }
    m_data_offset = offset;
    m_data_offset_blks = offset / blockWords;
    // An offset that leaves no device block for the image would program nothing.
    if (m_data_offset_blks >= devBlocks) {
        BadValue(api_p, kOptDataOffset, __LINE__, file);
    }
    PartitionGapPass::SwitchRange(api_p, devBlocks, 0, m_data_offset_blks, false);

    QmpPartitionOptions::Rules rules;
    rules.firstNumber = 0;
    rules.count = count;
    rules.endLimit = devBlocks;
    QmpPartitionOptions::Read(scheme, QmpPartitionOptions::kQmp, rules,
                              {m_part_start.data(), m_part_end.data(), m_part_length.data(), m_part_span.data()},
                              file);
    PartitionGapPass::KeepShiftedDataOnly(api_p, devBlocks, m_part_start.data(), m_part_length.data(), count,
                                          m_data_offset_blks);
    m_block_map_p.Take(api_p, devBlocks, __LINE__, file);
}

void QmpV21PartitionModel::MarkTableTake(BadBlockMgr& scheme, const PartitionMarkTables::PositionRules& rules,
                                         const char* file)
{
    if (m_special_bbmark_p == nullptr) {
        m_api_p = scheme.m_api_p;
        m_special_bbmark_p = PartitionMarkTables::PositionTake(scheme, rules, file);
    }
}

void QmpV21PartitionModel::CountsClear(u32 dut)
{
    for (u32& count : m_part_bad_count[dut]) {
        count = 0;
    }
}
