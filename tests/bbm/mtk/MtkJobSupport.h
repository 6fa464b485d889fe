// What the whole jobs of the MTK schemes share: the read-back of a logical block from the
// block its translation names, and expected pages worked out once each.
#pragma once

#include "support/SchemeJob.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace mtk_job {

using Bytes = std::vector<u8>;
using scheme_job::Expectation;
using scheme_job::JobRun;
using scheme_job::SchemeJob;

// The read of a logical block: the contents of the physical block its translation names, as
// the job left it: the page of the logical block programmed there, a factory bad block's marks,
// or an erased page.
inline Bytes ReadOf(const SchemeJob& job, const JobRun& run, const Expectation& e, u32 socket, u32 physical, u32 page)
{
    for (u32 logical : e.blocks) {
        if (e.physical(socket, logical) == physical) {
            return e.page(socket, logical, page);
        }
    }
    const std::vector<u32> bad = job.BadOf(socket);
    if (std::find(bad.begin(), bad.end(), physical) != bad.end()) {
        return scheme_job::DeviceBytes(run, socket, physical, page);
    }
    return Bytes(scheme_job::kPageBytes, 0xFF);
}

// Each expected page worked out once: the reference codes are computed bit by bit.
inline void PagesOnce(Expectation& e)
{
    auto cache = std::make_shared<std::map<std::tuple<u32, u32, u32>, Bytes>>();
    e.page = [page = e.page, cache](u32 socket, u32 logical, u32 p) {
        const auto key = std::make_tuple(socket, logical, p);
        auto it = cache->find(key);
        if (it == cache->end()) {
            it = cache->emplace(key, page(socket, logical, p)).first;
        }
        return it->second;
    };
}

} // namespace mtk_job
