// Program, verify and read over the host's paged image windows.
#pragma once

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual u32 Program(ImagePageInfo& page) = 0;
    virtual u32 Verify(ImagePageInfo& page) = 0;
    virtual u32 VerifySecProt() = 0;
    virtual u32 Read(ImagePageInfo& page) = 0;
    // Only the base query is answered by default; `out` is cleared when given.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
    {
        if (out != nullptr) {
            *out = nullptr;
        }
        return query == AlgorithmTypes::ALG_SUPPORT_BASE;
    }
};
