#include "transport/legacy_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "transport/codepage.h"

namespace kelvarin {

namespace {

bool IsUtf8Name(std::string_view name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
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

// "?" in the target encoding; the plain byte when iconv cannot write it there.
std::string QuestionMarkIn(const char* to) {
    if (IsUtf8Name(to)) {
        return "?";
    }
    iconv_t cd = iconv_open(to, "ASCII");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "?";
    }
    char in[] = "?";
    char out[8];
    char* inPtr = in;
    size_t inLeft = 1;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    std::string question = "?";
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
        question.assign(out, sizeof out - outLeft);
    }
    iconv_close(cd);
    return question;
}

// The two converters of one thread and the code page they were opened for.
class LegacyConverters {
public:
    CodeConverter& ToUtf8() {
        Follow();
        return *toUtf8_;
    }
    CodeConverter& FromUtf8() {
        Follow();
        return *fromUtf8_;
    }

private:
    void Follow() {
        const std::uint64_t generation = CodePageGeneration();
        if (toUtf8_ && generation == generation_) {
            return;
        }
        const std::string name = LegacyCodePage();
        toUtf8_ = std::make_unique<CodeConverter>(name.c_str(), "UTF-8");
        fromUtf8_ = std::make_unique<CodeConverter>("UTF-8", name.c_str());
        generation_ = generation;
    }

    std::uint64_t generation_ = 0;
    std::unique_ptr<CodeConverter> toUtf8_;
    std::unique_ptr<CodeConverter> fromUtf8_;
};

thread_local LegacyConverters t_legacy;

}  // namespace

CodeConverter::CodeConverter(const char* from, const char* to)
    : from_(from),
      to_(to),
      cd_(iconv_open(to, from)),
      question_(QuestionMarkIn(to)),
      utf8Input_(IsUtf8Name(from)) {}

CodeConverter::~CodeConverter() {
    if (IsOpen()) {
        iconv_close(cd_);
    }
}

std::string CodeConverter::Convert(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    if (!IsOpen()) {
        return std::string(input);
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string output;
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t written = 0;
    while (inLeft > 0) {
        char* out = output.data() + written;
        size_t outLeft = output.size() - written;
        const size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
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
            errno == EINVAL ? inLeft : std::min(inLeft, BadCharacterLength(in, inLeft, utf8Input_));
        in += skip;
        inLeft -= skip;
        if (output.size() - written < question_.size()) {
            output.resize(output.size() * 2 + question_.size());
        }
        output.replace(written, question_.size(), question_);
        written += question_.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (stateful encodings).
    for (;;) {
        char* out = output.data() + written;
        size_t outLeft = output.size() - written;
        const size_t result = iconv(cd_, nullptr, nullptr, &out, &outLeft);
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

CodeConverter& LegacyToUtf8Converter() {
    return t_legacy.ToUtf8();
}

CodeConverter& Utf8ToLegacyConverter() {
    return t_legacy.FromUtf8();
}

}  // namespace kelvarin
