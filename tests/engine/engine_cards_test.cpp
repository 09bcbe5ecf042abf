// The anti-ticket card timeline against scripted answers on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

const char* const kKeepHint = "*提示: 如果不想使用免贴卡，请在“设置界面”里去掉“使用免贴卡”选项.";

std::string NextCheckLine(std::int64_t wait) {
    char line[160];
    std::snprintf(line, sizeof line, "定时任务:【%02d小时%02d分钟】后将自动使用新的免贴卡.",
                  static_cast<int>(wait / 3600), static_cast<int>(wait % 3600 / 60));
    return line;
}

// How the use of a card goes wrong, set on the world's answer to props.props_use; the
// default answer is a success. The game's lock is taken before the world's when it answers,
// so the two are never held together here.
void AnswerUseWith(SmallWorld& w, const std::string& body) {
    w.game.SetApiRaw("props.props_use", body);
    std::lock_guard lock(w.mutex);
    w.answers["props.props_use"] = Json::Value();  // falls through to the game's answer
}
void LoseUse(SmallWorld& w) {
    AnswerUseWith(w, "");  // the connection drops
}
void GarbleUse(SmallWorld& w) {
    AnswerUseWith(w, "<html>502 Bad Gateway</html>");
}
void RefuseUse(SmallWorld& w) {
    std::lock_guard lock(w.mutex);
    w.answers["props.props_use"]["mc"] = 600;
}
void AllowUse(SmallWorld& w) {
    std::lock_guard lock(w.mutex);
    w.answers.erase("props.props_use");
}

// A world that keeps an anti-ticket card in force, with one check queued now.
void PrepareCheck(SmallWorld& w, std::int32_t cards) {
    Access(w.engine).messageByCode()[600] = "道具不足";
    w.account.Lock()->useDeconfisCard = true;
    Access(w.engine).userInfo().deconfisCards = cards;
    auto check = std::make_unique<ScheduledAction>();
    check->due = w.Now();
    check->kind = ActionKind::AntiTicketCardCheck;
    Access(w.engine).QueueAction(std::move(check));
}

// Moves the clock to the one queued check and runs it through the queue; returns the wait
// of the check it queued in turn, counted from the end of the pause before a use (-1: none).
std::int64_t RunQueuedCheck(SmallWorld& w, bool usesCard = true) {
    EXPECT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);
    if (Inspect(w.engine).scheduledActions().size() != 1) {
        return -1;
    }
    // Each run leaves the clock a little past a whole second; start on one.
    const auto past =
        std::chrono::duration_cast<std::chrono::milliseconds>(w.clock.Now().time_since_epoch()) %
        1000;
    if (past.count() != 0) {
        w.clock.Advance(std::chrono::milliseconds{1000} - past);
    }
    const std::int64_t due = Inspect(w.engine).scheduledActions()[0]->due;
    if (due > w.Now()) {
        w.clock.Advance(std::chrono::seconds{due - w.Now()});
    }
    const std::int64_t ran = w.Now();
    w.view.Clear();
    Access(w.engine).RunDueActions();
    if (Inspect(w.engine).scheduledActions().empty()) {
        return -1;
    }
    EXPECT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);
    EXPECT_EQ(Inspect(w.engine).scheduledActions()[0]->kind, ActionKind::AntiTicketCardCheck);
    EXPECT_NE(Inspect(w.engine).scheduledActions()[0]->repeat, 1);
    return Inspect(w.engine).scheduledActions()[0]->due - ran - (usesCard ? 5 : 0);
}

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
         {"【5秒钟】后启用免贴卡...", "错误： 道具不足  code：600",
          "定时任务:【00小时10分钟】后将自动使用新的免贴卡."},
         {5 + 600},
         1,
         2},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        Access(w.engine).messageByCode()[600] = "道具不足";
        {
            auto s = w.account.Lock();
            s->useDeconfisCard = c.option;
        }
        Access(w.engine).userInfo().deconfisCards = c.cards;
        const std::int64_t start = w.Now();
        if (c.protectedFor != 0) {
            Access(w.engine).myPark().protect = true;
            Access(w.engine).myPark().protectEnd =
                static_cast<std::int32_t>(start + c.protectedFor);
        }
        if (c.useAnswer != 0) {
            Json::Value refused;
            refused["mc"] = c.useAnswer;
            w.answers["props.props_use"] = refused;
        }
        Access(w.engine).AntiTicketCardCheck();

        EXPECT_EQ(w.view.Logs(), c.logged) << c.name;
        std::vector<std::int64_t> next;
        for (const auto& record : Inspect(w.engine).scheduledActions()) {
            EXPECT_EQ(record->kind, ActionKind::AntiTicketCardCheck);
            EXPECT_NE(record->repeat, 1);
            next.push_back(record->due - start);
        }
        EXPECT_EQ(next, c.nextCheck) << c.name;
        const auto uses = w.Calls("props.props_use");
        EXPECT_EQ(uses.size(), c.uses) << c.name;
        if (!uses.empty()) {
            EXPECT_EQ(uses[0].at("prop_id"), "48");
        }
        EXPECT_EQ(Inspect(w.engine).userInfo().deconfisCards, c.cardsLeft) << c.name;
    }
}

TEST(EngineCardsTest, AFailedUseIsTriedAgainWithAGrowingWaitUntilOneSucceeds) {
    struct Case {
        const char* name;
        std::function<void(SmallWorld&)> breakUse;
        std::vector<std::string> firstLogged;
    };
    const std::string check = "检查是否使用免贴卡...";
    const std::string pause = "【5秒钟】后启用免贴卡...";
    const Case cases[] = {
        {"request lost", LoseUse, {check, pause, NextCheckLine(600), kKeepHint}},
        {"answer garbled", GarbleUse, {check, pause, NextCheckLine(600)}},
        {"use refused",
         RefuseUse,
         {check, pause, "错误： 道具不足  code：600", NextCheckLine(600)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWorld w;
        PrepareCheck(w, 3);
        c.breakUse(w);

        std::vector<std::int64_t> waits;
        for (int i = 0; i < 7; ++i) {
            waits.push_back(RunQueuedCheck(w));
            if (i == 0) {
                EXPECT_EQ(w.view.Logs(), c.firstLogged);
            }
            // The line tells the user when the next try comes.
            const auto logs = w.view.Logs();
            EXPECT_NE(std::find(logs.begin(), logs.end(), NextCheckLine(waits.back())), logs.end());
        }
        EXPECT_EQ(waits, (std::vector<std::int64_t>{600, 1200, 2400, 4800, 7200, 7200, 7200}));
        EXPECT_EQ(Inspect(w.engine).userInfo().deconfisCards, 3);
        EXPECT_EQ(w.Calls("props.props_use").size(), 7u);

        // A use that gets through puts the check back on the card's day, and the next failure
        // starts again from the shortest wait.
        AllowUse(w);
        EXPECT_EQ(RunQueuedCheck(w), 86400);
        EXPECT_EQ(Inspect(w.engine).userInfo().deconfisCards, 2);
        c.breakUse(w);
        EXPECT_EQ(RunQueuedCheck(w), 600);
    }
}

TEST(EngineCardsTest, ACardFoundInForceEndsTheRetriesAndNoCardsOrNoOptionStopThem) {
    SmallWorld w;
    PrepareCheck(w, 3);
    LoseUse(w);
    EXPECT_EQ(RunQueuedCheck(w), 600);
    EXPECT_EQ(RunQueuedCheck(w), 1200);

    // The lost answer had been a use after all: the retry looks at the own park first and
    // finds the card in force, so no second card is spent.
    const std::int64_t end = Inspect(w.engine).scheduledActions()[0]->due + 3000;
    {
        std::lock_guard lock(w.mutex);
        Json::Value& protect = w.answers["user.scene"]["data"]["widget_used"]["props"]["protect"];
        protect["start_time"] = Json::Int64{end - 86400};
        protect["end_time"] = Json::Int64{end};
        w.answers["user.scene"]["mc"] = 0;
    }
    EXPECT_EQ(RunQueuedCheck(w, false), 3000);
    EXPECT_EQ(w.Calls("props.props_use").size(), 2u);
    EXPECT_EQ(w.Calls("user.scene").size(), 2u);  // one look before each retry
    {
        std::lock_guard lock(w.mutex);
        w.answers.erase("user.scene");
    }
    EXPECT_EQ(RunQueuedCheck(w), 600);

    // Out of cards, or the option cleared meanwhile: the chain ends as any check's does.
    Access(w.engine).userInfo().deconfisCards = 0;
    EXPECT_EQ(RunQueuedCheck(w, false), -1);
    EXPECT_EQ(w.view.Logs(), (std::vector<std::string>{"检查是否使用免贴卡...",
                                                       "*提示: 已经没有免贴卡，跳过此选项."}));

    SmallWorld off;
    PrepareCheck(off, 3);
    LoseUse(off);
    EXPECT_EQ(RunQueuedCheck(off), 600);
    off.account.Lock()->useDeconfisCard = false;
    EXPECT_EQ(RunQueuedCheck(off, false), -1);
    EXPECT_EQ(off.Calls("props.props_use").size(), 1u);
}

}  // namespace
}  // namespace kelvarin::test
