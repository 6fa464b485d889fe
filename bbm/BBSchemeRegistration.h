// The registration every scheme file carries: a file-static record, the query that answers the
// registry's questions from it, and the static initialiser that adds the query to the registry.
// A scheme file writes one line:
//   BB_SCHEME_REGISTER("Skip Bad Blocks", "..\\BBMgr_Skip.cpp", 1, BBMgr_Skip::Construct);
#pragma once

#include "BadBlockMgr.h"

#include <cstdint>

struct BBSchemeRecord {
    const char* _BBSchemeName;
    const char* _BBFileName;
    u32 _BBUniqueID;
    BadBlockMgr::BB_CONSTRUCT_FP _fpBBSchemeCtr;
};

// Answers question 0-3 from the record; any other question gets false and nothing stored.
template <const BBSchemeRecord& Record>
bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** answer)
{
    switch (question) {
    case BadBlockMgr::BB_QUERY_NAME:
        *answer = const_cast<char*>(Record._BBSchemeName);
        return true;
    case BadBlockMgr::BB_QUERY_UNIQUE_ID:
        *answer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Record._BBUniqueID));
        return true;
    case BadBlockMgr::BB_QUERY_FILE_NAME:
        *answer = const_cast<char*>(Record._BBFileName);
        return true;
    case BadBlockMgr::BB_QUERY_CONSTRUCTOR:
        *answer = reinterpret_cast<void*>(Record._fpBBSchemeCtr);
        return true;
    }
    return false;
}

#define BB_SCHEME_REGISTER(name, file, id, ctor)                                                    \
    namespace {                                                                                     \
    constexpr BBSchemeRecord _BBRecord{name, file, id, ctor};                                       \
    [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme<_BBRecord>);     \
    }
