#include "transport/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "base/unicode.h"

namespace kelvarin {

namespace {

std::mutex g_codePageMutex;

std::string& CodePageName() {
    static std::string name = [] {
        const char* configured = std::getenv("KELVARIN_CODEPAGE");
        if (configured != nullptr && *configured != '\0') {
            iconv_t probe = iconv_open("UTF-8", configured);
            if (probe != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(probe);
                return std::string(configured);
            }
        }
        return std::string("GBK");
    }();
    return name;
}

// iconv descriptors are not thread-safe and costly to open, so each thread keeps its own.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& entry : converters_) {
            iconv_close(entry.second);
        }
    }

    iconv_t Get(const char* from, const char* to) {
        auto key = std::make_pair(std::string(from), std::string(to));
        auto found = converters_.find(key);
        if (found != converters_.end()) {
            iconv(found->second, nullptr, nullptr, nullptr, nullptr);
            return found->second;
        }
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return cd;
        }
        converters_.emplace(std::move(key), cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
};

thread_local ConverterCache t_converters;

bool IsUtf8Name(const char* name) {
    const std::string text(name);
    return text == "UTF-8" || text == "utf-8" || text == "UTF8" || text == "utf8";
}

// How many input bytes to drop for a character iconv could not take: a whole UTF-8
// sequence when the input is UTF-8 (its lead and continuation bytes), one byte otherwise.
size_t BadCharacterLength(const char* in, size_t left, bool utf8Input) {
    if (!utf8Input || left == 0) {
        return 1;
    }
    size_t length = 1;
    while (length < left && length < 4 && (static_cast<unsigned char>(in[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

bool SetLegacyCodePage(const std::string& name) {
    iconv_t probe = iconv_open("UTF-8", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(probe);
    std::lock_guard lock(g_codePageMutex);
    CodePageName() = name;
    return true;
}

std::string LegacyCodePage() {
    std::lock_guard lock(g_codePageMutex);
    return CodePageName();
}

std::string ConvertEncoding(std::string_view input, const char* from, const char* to) {
    if (input.empty()) {
        return {};
    }
    iconv_t cd = t_converters.Get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(input);
    }
    // "?" in the target encoding, written for each character that does not convert.
    std::string question = "?";
    if (!IsUtf8Name(to)) {
        iconv_t qcd = t_converters.Get("ASCII", to);
        if (qcd != reinterpret_cast<iconv_t>(-1)) {
            char in[] = "?";
            char out[8];
            char* inPtr = in;
            size_t inLeft = 1;
            char* outPtr = out;
            size_t outLeft = sizeof out;
            if (iconv(qcd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
                question.assign(out, sizeof out - outLeft);
            }
        }
        cd = t_converters.Get(from, to);
    }
    const bool utf8Input = IsUtf8Name(from);

    std::string output;
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t written = 0;
    while (inLeft > 0) {
        char* out = output.data() + written;
        size_t outLeft = output.size() - written;
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        written = output.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        // EILSEQ (bad or unrepresentable character) or EINVAL (cut-off sequence at the end):
        // write "?", step over the character and start again from a clean state.
        const size_t skip =
            errno == EINVAL ? inLeft : std::min(inLeft, BadCharacterLength(in, inLeft, utf8Input));
        in += skip;
        inLeft -= skip;
        if (output.size() - written < question.size()) {
            output.resize(output.size() * 2 + question.size());
        }
        output.replace(written, question.size(), question);
        written += question.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (stateful encodings).
    for (;;) {
        char* out = output.data() + written;
        size_t outLeft = output.size() - written;
        const size_t result = iconv(cd, nullptr, nullptr, &out, &outLeft);
        written = output.size() - outLeft;
        if (result == static_cast<size_t>(-1) && errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        break;
    }
    output.resize(written);
    return output;
}

std::string WideToAnsi(std::string_view utf8) {
    return ConvertEncoding(utf8, "UTF-8", LegacyCodePage().c_str());
}

std::string AnsiToWide(std::string_view legacy) {
    return ConvertEncoding(legacy, LegacyCodePage().c_str(), "UTF-8");
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return WideToAnsi(utf8);
}

}  // namespace kelvarin
