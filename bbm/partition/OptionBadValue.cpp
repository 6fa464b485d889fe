#include "OptionBadValue.h"

#include "TextFormat.h"

#include <cstdlib>

void OptionBadValueRaise(FlashProgAPI* api_p, u16 line, const char* file, const char* format, u32 number)
{
    const std::string name = TextFormat(format, static_cast<int>(number));
    api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("'%s' has bad value", name.c_str()).c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}
