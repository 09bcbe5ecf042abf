// The anti-ticket card timeline against scripted answers on a virtual clock.
#include <gtest/gtest.h>

#include "small_world.h"

namespace kelvarin::test {
namespace {

TEST(EngineCardsTest, AnAntiTicketCardIsKeptInForceWhileCardsLast) {
    const std::string keepHint = "*提示: 如果不想使用免贴卡，请在“设置界面”里去掉“使用免贴卡”选项.";
    struct Case {
        const char* name;
        bool option;
        std::int32_t cards;
        std::int64_t protectedFor;  // seconds left of the card in force; 0: none
        std::int32_t useAnswer;     // mc of props.props_use
        std::vector<std::string> logged;
        std::vector<std::int64_t> nextCheck;  // seconds after the check started
        size_t uses;
        std::int32_t cardsLeft;
    };
    const Case cases[] = {
        {"card in force",
         true,
         2,
         3 * 3600 + 20 * 60,
         0,
         {"您使用了免贴卡，将在【03小时20分钟】后过期.",
          "定时任务:【03小时20分钟】后将自动使用新的免贴卡.", keepHint},
         {12000},
         0,
         2},
        {"two cards",
         true,
         2,
         0,
         0,
         {"【5秒钟】后启用免贴卡...", "使用免贴卡成功，将在【24小时】后过期，还剩【1】张.",
          "定时任务:【24小时00分钟】后将自动使用新的免贴卡.", keepHint},
         {86400 + 5},
         1,
         1},
        {"last card",
         true,
         1,
         0,
         0,
         {"【5秒钟】后启用免贴卡...", "使用免贴卡成功，将在【24小时】后过期，还剩【0】张.",
          keepHint},
         {},
         1,
         0},
        {"option off",
         false,
         2,
         600,
         0,
         {"您使用了免贴卡，将在【00小时10分钟】后过期.",
          "*提示: 如果要使用免贴卡，请在“设置界面”勾选“使用免贴卡”选项."},
         {},
         0,
         2},
        {"no cards", true, 0, 0, 0, {"*提示: 已经没有免贴卡，跳过此选项."}, {}, 0, 0},
        {"card expired", true, 0, -60, 0, {"*提示: 已经没有免贴卡，跳过此选项."}, {}, 0, 0},
        {"use refused",
         true,
         2,
         0,
         600,
         {"【5秒钟】后启用免贴卡...", "错误： 道具不足  code：600"},
         {},
         1,
         2},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        w.engine.messageByCode[600] = "道具不足";
        {
            auto s = w.account.Lock();
            s->useDeconfisCard = c.option;
        }
        w.engine.userInfo.deconfisCards = c.cards;
        const std::int64_t start = w.Now();
        if (c.protectedFor != 0) {
            w.engine.myScene.protect = true;
            w.engine.myScene.protectEnd = static_cast<std::int32_t>(start + c.protectedFor);
        }
        if (c.useAnswer != 0) {
            Json::Value refused;
            refused["mc"] = c.useAnswer;
            w.answers["props.props_use"] = refused;
        }
        w.engine.DeconfisCardCheck();

        EXPECT_EQ(w.view.Logs(), c.logged) << c.name;
        std::vector<std::int64_t> next;
        for (const auto& record : w.engine.delayActions) {
            EXPECT_EQ(record->kind, DA_DECONFIS_CARD);
            EXPECT_NE(record->repeat, 1);
            next.push_back(record->due - start);
        }
        EXPECT_EQ(next, c.nextCheck) << c.name;
        const auto uses = w.Calls("props.props_use");
        EXPECT_EQ(uses.size(), c.uses) << c.name;
        if (!uses.empty()) {
            EXPECT_EQ(uses[0].at("prop_id"), "48");
        }
        EXPECT_EQ(w.engine.userInfo.deconfisCards, c.cardsLeft) << c.name;
    }
}

}  // namespace
}  // namespace kelvarin::test
