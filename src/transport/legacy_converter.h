#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace kelvarin {

// One open iconv conversion that writes "?" (in the target encoding) for each character it
// cannot take and goes on from a clean state. Not thread-safe: iconv descriptors keep state
// between calls, which is why every thread keeps its own converters.
class CodeConverter {
public:
    CodeConverter(const char* from, const char* to);
    ~CodeConverter();
    CodeConverter(const CodeConverter&) = delete;
    CodeConverter& operator=(const CodeConverter&) = delete;

    bool IsOpen() const { return cd_ != Closed(); }
    bool Converts(const char* from, const char* to) const { return from_ == from && to_ == to; }

    // The input converted; unchanged when iconv does not know one of the two encodings.
    std::string Convert(std::string_view input);

private:
    static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }

    std::string from_;
    std::string to_;
    iconv_t cd_ = Closed();
    std::string question_ = "?";
    bool utf8Input_ = false;
};

// The calling thread's converters between UTF-8 and the legacy code page. A change of the
// code page (codepage.h) reaches them at their next use; otherwise a call costs no lock, no
// copy of the code page's name and no search.
CodeConverter& LegacyToUtf8Converter();
CodeConverter& Utf8ToLegacyConverter();

}  // namespace kelvarin
