// The scheme registry: every scheme file's static initialiser adds its query here, in order of
// unique ID; the engine then builds the scheme whose unique ID the user chose.
#include "BadBlockMgr.h"

#include "LM_Phapi.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
const char* const kFile = "..\\BadBlockMgr.cpp";

// The listing goes to the debug output in pieces of about this size.
constexpr std::size_t kListingFlush = 1024;
constexpr std::size_t kOptionNameBytes = 100;

const char* const kQueryError = "Error querying BadBlocking Scheme";
} // namespace

// Zero-initialised static storage, no constructor: ready before any static initialiser runs.
BadBlockMgr::BB_QUERY_FP BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BBQ_MAX_ENTRIES];
int BadBlockMgr::iNumBBQEntries = 0;

int BadBlockMgr::AddBBScheme(BB_QUERY_FP query)
{
    if (iNumBBQEntries > BBQ_MAX_ENTRIES - 1) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    // Kept in ascending unique ID whatever the order of the static initialisers, so that the
    // listing and the selection do not depend on link order. A query that cannot tell its ID
    // goes last.
    u32 id = 0;
    int at = iNumBBQEntries;
    if (QueryUniqueID(query, &id)) {
        while (at > 0) {
            u32 before = 0;
            if (QueryUniqueID(BBQ_Ptrs[at - 1], &before) && before <= id) {
                break;
            }
            BBQ_Ptrs[at] = BBQ_Ptrs[at - 1];
            --at;
        }
    }
    BBQ_Ptrs[at] = query;
    return ++iNumBBQEntries;
}

bool BadBlockMgr::QueryName(BB_QUERY_FP query, BB_SUPPORT_QUERY_E question, const char** text)
{
    void* answer = nullptr;
    if (query == nullptr || !query(question, &answer)) {
        return false;
    }
    *text = static_cast<const char*>(answer);
    return true;
}

bool BadBlockMgr::QueryUniqueID(BB_QUERY_FP query, u32* id)
{
    void* answer = nullptr;
    if (query == nullptr || !query(BB_QUERY_UNIQUE_ID, &answer)) {
        return false;
    }
    *id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(answer));
    return true;
}

bool BadBlockMgr::QueryConstructor(BB_QUERY_FP query, BB_CONSTRUCT_FP* ctor)
{
    void* answer = nullptr;
    if (query == nullptr || !query(BB_QUERY_CONSTRUCTOR, &answer)) {
        return false;
    }
    *ctor = reinterpret_cast<BB_CONSTRUCT_FP>(answer);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* optionName)
{
    FlashProgAPI* api = params->api_p;
    char name[kOptionNameBytes] = {};
    std::strncpy(name, optionName != nullptr ? optionName : m_spec_func_BB_type, sizeof name - 1);

    u32 id = 0;
    if (!api->SpecialFeatureGet(name, &id)) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, TextFormat("Missing parameter: %s", name).c_str());
    }
    BB_QUERY_FP query = nullptr;
    for (int i = 0; i < iNumBBQEntries && query == nullptr; ++i) {
        u32 entryId = 0;
        if (QueryUniqueID(BBQ_Ptrs[i], &entryId) && entryId == id) {
            query = BBQ_Ptrs[i];
        }
    }
    if (query == nullptr) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                            TextFormat("Unsupported %s ID=0x%2X", name, static_cast<unsigned>(id)).c_str());
    }
    const char* schemeName = nullptr;
    if (!QueryName(query, BB_QUERY_NAME, &schemeName) || schemeName == nullptr) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kQueryError);
    }
    api->EventLogPost((std::string("Bad blocking scheme = ") + schemeName).c_str());
    BB_CONSTRUCT_FP ctor = nullptr;
    if (!QueryConstructor(query, &ctor) || ctor == nullptr) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "Error constructing BadBlocking Scheme");
    }
    return ctor(params);
}

int BadBlockMgr::GetAllBBSchemes()
{
    std::string listing = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FP query = BBQ_Ptrs[i];
        if (query == nullptr) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        const char* schemeName = nullptr;
        const char* fileName = nullptr;
        u32 id = 0;
        BB_CONSTRUCT_FP ctor = nullptr;
        if (QueryName(query, BB_QUERY_NAME, &schemeName) && QueryUniqueID(query, &id) &&
            QueryName(query, BB_QUERY_FILE_NAME, &fileName) && QueryConstructor(query, &ctor)) {
            listing += TextFormat("    %-30s\tID=0x%2X  FileName=%-20s\n", schemeName != nullptr ? schemeName : "",
                                  static_cast<unsigned>(id), fileName != nullptr ? fileName : "");
        } else {
            listing += std::string(kQueryError) + "\n";
        }
        if (listing.size() >= kListingFlush) {
            dbgprintf("%s", listing.c_str());
            listing.clear();
        }
    }
    if (!listing.empty()) {
        dbgprintf("%s", listing.c_str());
    }
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FP* out)
{
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        u32 entryId = 0;
        if (QueryUniqueID(BBQ_Ptrs[i], &entryId) && entryId == static_cast<u32>(id)) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FP query, const char** name)
{
    *name = nullptr;
    return QueryName(query, BB_QUERY_NAME, name) && *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out)
{
    BB_CONSTRUCT_FP ctor = nullptr;
    if (!QueryConstructor(query, &ctor) || ctor == nullptr) {
        return false;
    }
    *out = ctor(params);
    return true;
}
