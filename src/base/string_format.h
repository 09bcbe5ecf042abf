#pragma once

#include <cstdarg>
#include <string>

namespace kelvarin {

// printf-style formatting into a std::string. The attribute lets the compiler check every
// format against its arguments, which is why the system's texts can stay in printf form.
// Numbers are written in the C locale whatever the process's locale is ("0.5", never "0,5").
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace kelvarin
