/*
 * Holds the process-wide legacy code page and converts text to and from it. The name is guarded by
 * a mutex, while a separate atomic counter tells threads that it has changed. Conversions between
 * named encodings go through converters cached per thread, so they take no lock here.
 */
#include "transport/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/legacy_converter.h"

namespace kelvarin {

namespace {

std::mutex codePageMutex;
std::atomic<std::uint64_t> codePageGeneration{0};

// The environment is consulted once, on first use; a name iconv rejects falls back to GBK. Callers
// hold codePageMutex, as the returned reference is to the shared string itself.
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

// iconv descriptors are not thread-safe and costly to open, so each thread keeps its own for
// every pair of encodings it has converted between (a handful at most).
thread_local std::vector<std::unique_ptr<CodeConverter>> t_converters;

CodeConverter& ConverterFor(const char* from, const char* to) {
    for (const auto& converter : t_converters) {
        if (converter->Converts(from, to)) {
            return *converter;
        }
    }
    // The vector holds pointers, so references handed out earlier stay valid when it grows.
    t_converters.push_back(std::make_unique<CodeConverter>(from, to));
    return *t_converters.back();
}

}  // namespace

bool SetLegacyCodePage(const std::string& name) {
    iconv_t probe = iconv_open("UTF-8", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(probe);
    std::lock_guard lock(codePageMutex);
    CodePageName() = name;
    // Raised after the name is stored: a thread that sees the new count and then asks for the name
    // gets this one or a later one.
    codePageGeneration.fetch_add(1, std::memory_order_release);
    return true;
}

std::string LegacyCodePage() {
    std::lock_guard lock(codePageMutex);
    return CodePageName();
}

std::uint64_t CodePageGeneration() {
    return codePageGeneration.load(std::memory_order_acquire);
}

std::string ConvertEncoding(std::string_view input, const char* from, const char* to) {
    if (input.empty()) {
        return {};
    }
    return ConverterFor(from, to).Convert(input);
}

std::string WideToAnsi(std::string_view utf8) {
    return Utf8ToLegacyConverter().Convert(utf8);
}

std::string AnsiToWide(std::string_view legacy) {
    return LegacyToUtf8Converter().Convert(legacy);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return WideToAnsi(utf8);
}

}  // namespace kelvarin
