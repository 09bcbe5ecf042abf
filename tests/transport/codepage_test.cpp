/*
 * Exercises conversion between UTF-8 and a legacy code page that is one setting for the whole
 * process. Because the setting outlasts a test, the two tests that switch to BIG5 put GBK back at
 * their end, and the others rely on finding GBK in force. Legacy text is compared as raw bytes, so
 * a wrong table shows up even where a round trip would hide it.
 */
#include "transport/codepage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvarin {
namespace {

TEST(CodePage, GbkIsTheDefaultAndRoundTripsChinese) {
    EXPECT_EQ(LegacyCodePage(), "GBK");
    const std::string text = "停车场 abc 123";
    const std::string legacy = WideToAnsi(text);
    EXPECT_EQ(legacy, "\xcd\xa3\xb3\xb5\xb3\xa1 abc 123");
    EXPECT_EQ(AnsiToWide(legacy), text);
}

TEST(CodePage, WritesAQuestionMarkForWhatCannotConvert) {
    struct Case {
        const char* name;
        std::string in;
        std::string expected;
        bool toLegacy;
    };
    // Two inputs are split into adjacent literals because a hex escape swallows following hex
    // digits: "\xffb" would be read as one escape. A broken sequence costs one question mark, not
    // one per byte: "\xe4\xb8" gives a single "?". After the bad lead byte 0x81 the space is kept,
    // hence "a? b".
    const Case cases[] = {
        {"emoji has no GBK form", "a😀b", "a?b", true},
        {"invalid UTF-8 byte",
         "a\xff"
         "b",
         "a?b", true},
        {"cut-off UTF-8 at the end", "ab\xe4\xb8", "ab?", true},
        {"invalid GBK pair",
         "a\x81\x20"
         "b",
         "a? b", false},
        {"lone GBK lead byte at the end", "ab\x81", "ab?", false},
        {"plain ASCII", "hello", "hello", false},
        {"empty", "", "", true},
    };
    for (const auto& c : cases) {
        const std::string out = c.toLegacy ? WideToAnsi(c.in) : AnsiToWide(c.in);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(CodePage, CanBeChangedForTheWholeProcess) {
    // An unknown name is refused and leaves the current code page in force.
    EXPECT_FALSE(SetLegacyCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(LegacyCodePage(), "GBK");
    ASSERT_TRUE(SetLegacyCodePage("BIG5"));
    EXPECT_EQ(AnsiToWide(WideToAnsi("停車")), "停車");
    EXPECT_NE(WideToAnsi("停車"), "\xcd\xa3\xdc\x87");
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
}

TEST(CodePage, AChangeReachesTheConvertersOtherThreadsHaveOpened) {
    // A worker converts before and after the change, so its converters are open already.
    std::mutex mutex;
    std::condition_variable turn;
    // Passes the turn: the worker sets 1 after its first conversion, the main thread sets 2 after
    // the change.
    int step = 0;
    std::string before;
    std::string after;
    std::thread worker([&] {
        before = WideToAnsi("停車");
        std::unique_lock lock(mutex);
        step = 1;
        turn.notify_all();
        // Waiting releases the mutex, which lets the main thread in; the predicate guards against
        // spurious wakeups.
        turn.wait(lock, [&] { return step == 2; });
        after = WideToAnsi("停車");
    });
    {
        std::unique_lock lock(mutex);
        turn.wait(lock, [&] { return step == 1; });
        ASSERT_TRUE(SetLegacyCodePage("BIG5"));
        step = 2;
        turn.notify_all();
    }
    worker.join();
    // Taken before GBK is restored, as the reference for what the worker should have produced.
    const std::string big5 = WideToAnsi("停車");
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    EXPECT_EQ(before, WideToAnsi("停車"));
    EXPECT_NE(big5, before);
    EXPECT_EQ(after, big5);
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                ASSERT_EQ(AnsiToWide(WideToAnsi("中文名字")), "中文名字");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(CodePage, Utf16LeTargetsGetAWideQuestionMark) {
    // The length is given because the expected text holds zero bytes: each character takes two
    // bytes, low byte first.
    EXPECT_EQ(ConvertEncoding("a\xff", "UTF-8", "UTF-16LE"), std::string("a\0?\0", 4));
}

}  // namespace
}  // namespace kelvarin
