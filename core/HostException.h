// What the host's ExceptionThrow raises. The host unwinds its call into the module as this
// exception: nothing after the raise runs, and a caller on the way may catch exactly the host's
// raise (a scheme that reads an optional list of options, say) without also swallowing other
// failures. A raise that leaves the algorithm object ends the host's operation with its error.
#pragma once

#include "platform/Types.h"

#include <stdexcept>
#include <string>

struct HostException : std::runtime_error {
    HostException(u32 code_, u16 line_, std::string file_, std::string text_)
        : std::runtime_error(Summary(code_, line_, file_, text_)),
          code(code_),
          line(line_),
          file(std::move(file_)),
          text(std::move(text_))
    {
    }

    u32 code;
    u16 line;
    std::string file;
    std::string text;

private:
    static std::string Summary(u32 code, u16 line, const std::string& file, const std::string& text)
    {
        std::string summary = "error " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
        if (!text.empty()) {
            summary += ": " + text;
        }
        return summary;
    }
};
