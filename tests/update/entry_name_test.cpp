/*
 * Runs a table of stored archive names through CleanEntryName and compares each answer with the
 * expected one: a relative path with forward slashes, or nothing when the name is refused. Each
 * row of the table becomes a test of its own, labelled with its stored name.
 */
#include "update/entry_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "case_text.h"

namespace kelvarin {
namespace {

struct NameCase {
    const char* stored;
    std::optional<std::string> cleaned;  // nothing: refused
};

// ctest shows the stored name, not the record's bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    testing::PrintCaseText(c.stored, out);
}

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, CleansOrRefuses) {
    // Two optionals are equal only if both are empty or both hold equal strings, so an empty
    // string in place of a refusal fails the row.
    EXPECT_EQ(CleanEntryName(GetParam().stored), GetParam().cleaned) << GetParam().stored;
}

// The kind of leading slash matters: \dir\x.dll loses its backslash and gives dir/x.dll, while
// /etc/x is refused. A drive doesn't hide a climb: C:..\x.dll is refused like ..\x.dll.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(
        NameCase{"x.dll", "x.dll"}, NameCase{"dir/sub/x.dll", "dir/sub/x.dll"},
        NameCase{"dir\\sub\\x.dll", "dir/sub/x.dll"}, NameCase{"dir/", "dir"},
        NameCase{"C:\\dir\\..\\x.dll", "x.dll"}, NameCase{"c:x.dll", "x.dll"},
        NameCase{"C:/dir/x.dll", "dir/x.dll"}, NameCase{"\\dir\\x.dll", "dir/x.dll"},
        NameCase{"C:\\D:\\x.dll", "x.dll"}, NameCase{"a/b/../c", "c"},
        NameCase{"a\\../b/..\\c", "c"}, NameCase{"./a/./b", "a/b"}, NameCase{"a//b", "a/b"},
        NameCase{"..x/y..", "..x/y.."}, NameCase{"a/...", "a/..."},
        // Still leaving the folder after cleaning, absolute here, or nothing left at all.
        NameCase{"../x.dll", std::nullopt}, NameCase{"..\\x.dll", std::nullopt},
        NameCase{"a/..", std::nullopt}, NameCase{"C:..\\x.dll", std::nullopt},
        NameCase{"/etc/x", std::nullopt}, NameCase{"//etc/x", std::nullopt},
        NameCase{"", std::nullopt}, NameCase{"C:", std::nullopt}, NameCase{"./", std::nullopt},
        NameCase{"\\", std::nullopt}));

}  // namespace
}  // namespace kelvarin
