/*
 * Turns numbers and text into pieces of a request. The two escapers share AppendHex but differ in
 * their unit: PercentEncode walks UTF-16 code units after a conversion, UrlEncodeComponent walks
 * the UTF-8 bytes as they come, so one Chinese character leaves them in different forms.
 * RandomFraction reseeds its thread's generator at each call, so no state carries over between
 * calls.
 */
#include "transport/encoding.h"

#include <chrono>
#include <cstdio>

#include "base/unicode.h"

namespace kelvarin {

namespace {

// The classic 15-bit linear congruential generator of C runtimes, kept per thread so that
// callers on different threads do not disturb each other.
struct FifteenBitGenerator {
    std::uint32_t state = 1;
    void Seed(std::uint32_t seed) { state = seed; }
    std::int32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, and bits 16 to 30 form the result: state 1
        // becomes 2745024, which yields 41.
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
    }
};

thread_local FifteenBitGenerator t_generator;

std::uint32_t MillisecondsSinceStart() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Writes the highest digit first and drops bits above the requested width: 0xA with 2 digits gives
// 0A.
void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xFu];
    }
}

}  // namespace

double RandomFraction() {
    t_generator.Seed(MillisecondsSinceStart());
    const std::int32_t first = t_generator.Next();
    const std::int32_t second = t_generator.Next();
    // The largest product, 32767 * 32767 = 1073676289, still fits a signed 32-bit integer.
    return static_cast<double>(first * second) * 0.000000001;
}

std::string PercentEncode(std::string_view utf8) {
    std::string out;
    // Three output bytes per input byte suffice for valid UTF-8: a two-byte character can grow to
    // the six bytes of %uXXXX.
    out.reserve(utf8.size() * 3);
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        if (unit >= 0x2F && unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit == 0x80) {
            out += "\xC2\x80";  // kept as the character, which in UTF-8 takes two bytes
        } else if (unit <= 0xFF) {
            out += '%';
            AppendHex(out, unit, 2);
        } else {
            out += "%u";
            AppendHex(out, unit, 4);
        }
    }
    return out;
}

std::string UrlEncodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                                byte == '.' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            AppendHex(out, byte, 2);
        }
    }
    return out;
}

std::string JoinIntegers(const std::vector<std::int32_t>& values, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes before every value but the first, so an empty list gives empty text.
        if (i > 0) {
            out += separator;
        }
        out += IntegerToText(values[i]);
    }
    return out;
}

std::string IntegerToText(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace kelvarin
