#include "core/driver.h"

#include <cstdio>

#include "core/host.h"

static const int REPORT_BUFFER_SIZE = 2048;

void Core_Message(const char *format, ...)
{
    char text[REPORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hostServices.MsgLog_Message(text);
}

void Core_Error(const char *format, ...)
{
    char text[REPORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hostServices.MsgLog_Error(text);
}
