/*
 * Runs one test over a table of XML answers to a test drive. An answer is accepted only if its
 * code consists of zeros, and its message is kept whether it is accepted or refused. Input that is
 * no such XML is refused with an empty message.
 */
#include "game/test_drive_answer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kelvarin {
namespace {

struct AnswerCase {
    const char* name;
    std::string xml;
    bool accepted;
    std::string message;
};

// GoogleTest finds this through the namespace of AnswerCase and calls it to print a parameter.
// Without it, a failing case would be shown as a dump of bytes instead of its name.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class TestDriveAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TestDriveAnswerTest, OnlyAnExactZeroCodeIsAcceptedAndTheMessageIsKept) {
    const AnswerCase& c = GetParam();
    const TestDriveAnswer answer = ReadTestDriveAnswer(c.xml);
    EXPECT_EQ(answer.accepted, c.accepted);
    EXPECT_EQ(answer.message, c.message);
}

const std::string kDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// The codes "0abc", " 0" and "" would all read as 0 in a lenient number parser, yet they must be
// refused, while "000" passes. The last case gives its length, 19, explicitly: 16 characters, the
// 0 byte and "/>". Without the length, the string would end at the 0 byte.
INSTANTIATE_TEST_SUITE_P(
    Answers, TestDriveAnswerTest,
    ::testing::Values(
        AnswerCase{"success", kDeclaration + R"(<QQHOME code="0" message="试驾成功！"/>)", true,
                   "试驾成功！"},
        AnswerCase{"success with children",
                   R"(<QQHOME code="0" message=""><car id="40"/></QQHOME>)", true, ""},
        AnswerCase{"no card", kDeclaration + R"(<QQHOME code="1" message="已经没有试驾卡了"/>)",
                   false, "已经没有试驾卡了"},
        AnswerCase{"refusal without message", R"(<QQHOME code="3"/>)", false, ""},
        AnswerCase{"no code", R"(<QQHOME message="缺少代码"/>)", false, "缺少代码"},
        AnswerCase{"negative code", R"(<QQHOME code="-1" message="请先登录"/>)", false, "请先登录"},
        AnswerCase{"huge code", R"(<QQHOME code="99999999999999999999999" message="x"/>)", false,
                   "x"},
        AnswerCase{"code with trailing text", R"(<QQHOME code="0abc" message="y"/>)", false, "y"},
        AnswerCase{"code with a space", R"(<QQHOME code=" 0" message="z"/>)", false, "z"},
        AnswerCase{"empty code", R"(<QQHOME code="" message="e"/>)", false, "e"},
        AnswerCase{"zero written long", R"(<QQHOME code="000" message="ok"/>)", true, "ok"},
        AnswerCase{"escaped message", R"(<QQHOME code="2" message="&quot;a&amp;b&lt;"/>)", false,
                   "\"a&b<"},
        AnswerCase{"empty answer", "", false, ""},
        AnswerCase{"not xml", "<html><body>502 Bad Gateway", false, ""},
        AnswerCase{"json", R"({"mc":0})", false, ""},
        AnswerCase{"zero byte inside", std::string("<QQHOME code=\"0\"\0/>", 19), false, ""}));

}  // namespace
}  // namespace kelvarin
