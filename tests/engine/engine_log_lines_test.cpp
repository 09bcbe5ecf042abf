// The list of lines the engine may log, which the week against the sandbox checks every line
// against: it recognises filled-in formats only, and it keeps up with the engine's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "known_log_lines.h"

namespace kelvarin::test {
namespace {

// The value of every string literal of C++ source text, adjacent literals joined; comments
// and character literals are passed over.
std::vector<std::string> StringLiterals(const std::string& source) {
    std::vector<std::string> literals;
    bool joinNext = false;  // only blanks since the end of the previous literal
    size_t pos = 0;
    while (pos < source.size()) {
        const char c = source[pos];
        if (source.compare(pos, 2, "//") == 0) {
            pos = std::min(source.find('\n', pos), source.size());
            joinNext = false;
            continue;
        }
        if (source.compare(pos, 2, "/*") == 0) {
            pos = std::min(source.find("*/", pos + 2), source.size()) + 2;
            joinNext = false;
            continue;
        }
        if (c == '\'') {
            pos += source.compare(pos, 2, "'\\") == 0 ? 4 : 3;
            joinNext = false;
            continue;
        }
        if (c != '"') {
            joinNext = joinNext && (c == ' ' || c == '\n' || c == '\t');
            ++pos;
            continue;
        }
        std::string value;
        for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
            if (source[pos] == '\\' && pos + 1 < source.size()) {
                ++pos;
                value += source[pos] == 'n' ? '\n' : source[pos];
            } else {
                value += source[pos];
            }
        }
        ++pos;
        if (joinNext && !literals.empty()) {
            literals.back() += value;
        } else {
            literals.push_back(value);
        }
        joinNext = true;
    }
    return literals;
}

bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The engine's texts for people are its only literals beyond ASCII: every such literal of the
// engine and of the check of a game answer, by file.
std::vector<std::pair<std::string, std::string>> EngineTexts() {
    const std::filesystem::path root = KELVARIN_SOURCE_ROOT;
    std::vector<std::filesystem::path> files = {root / "game" / "answer_envelope.cpp"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "engine")) {
        const auto extension = entry.path().extension();
        if (extension == ".cpp" || extension == ".h") {
            files.push_back(entry.path());
        }
    }
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream source;
        source << in.rdbuf();
        for (const std::string& literal : StringLiterals(source.str())) {
            if (HasNonAscii(literal)) {
                texts.emplace_back(file.filename().string(), literal);
            }
        }
    }
    return texts;
}

TEST(EngineLogLinesTest, AFilledFormatIsRecognisedAndAnythingElseIsNot) {
    EXPECT_TRUE(IsKnownLine("定时任务: 【00小时01分】后换停【奥拓】."));
    EXPECT_TRUE(IsKnownLine("【奥拓】换停到【好友】家，换停收获-3金，经验增加2"));
    EXPECT_FALSE(IsKnownLine("定时任务: 【0小时01分】后换停【奥拓】."));
    EXPECT_FALSE(IsKnownLine("停车失败 code:"));
    EXPECT_FALSE(IsKnownLine("something else"));
}

TEST(EngineLogLinesTest, SourceLiteralsAreReadAsTheCompilerReadsThem) {
    const std::string source =
        "// \"not me\"\n"
        "/* \"nor me\" */ char q = '\"'; char e = '\\''; Log(\"a\\\"b\");\n"
        "Log(\"one \"\n"
        "    \"line\"); f(\"x\", \"y\");\n";
    EXPECT_EQ(StringLiterals(source), (std::vector<std::string>{"a\"b", "one line", "x", "y"}));
}

TEST(EngineLogLinesTest, TheListHoldsEveryTextOfTheEngineAndNothingElse) {
    const auto texts = EngineTexts();
    ASSERT_FALSE(texts.empty()) << "no engine sources under " << KELVARIN_SOURCE_ROOT;
    const auto& formats = KnownLogFormats();
    const auto& fillIns = KnownLogFillIns();
    std::set<std::string> written;
    for (const auto& [file, text] : texts) {
        written.insert(text);
        const bool listed = std::find(formats.begin(), formats.end(), text) != formats.end() ||
                            std::find(fillIns.begin(), fillIns.end(), text) != fillIns.end();
        EXPECT_TRUE(listed) << file << " writes a text the list lacks: " << text;
    }
    for (const std::string& format : formats) {
        EXPECT_EQ(written.count(format), 1u) << "the engine no longer writes: " << format;
    }
    for (const std::string& fillIn : fillIns) {
        EXPECT_EQ(written.count(fillIn), 1u) << "the engine no longer writes: " << fillIn;
    }
}

}  // namespace
}  // namespace kelvarin::test
