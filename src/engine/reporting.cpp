// Reporting friends' cars that stand long in third parties' parks.
#include <algorithm>
#include <map>
#include <set>

#include "base/string_format.h"
#include "engine/figures.h"
#include "engine/friend_lists.h"
#include "engine/game_codes.h"
#include "engine/game_engine.h"
#include "engine/game_rules.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

constexpr Clock::Duration kPauseBetweenReports{1000};

}  // namespace

void GameEngine::FetchReportCandidates() {
    reportCandidates.clear();
    reportListAskedAt_ = ServerTime();
    std::string answer;
    if (!game.FindReport(answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        return;
    }
    reportListFetchedAt_ = ServerTime();
    const std::string ignore = account_.Snapshot().reportListIgnore;
    std::set<std::string> parks;
    std::map<std::string, const Friend*> touched;
    for (const ReportSighting& sighting : DecodeReportRanking(envelope.root)) {
        if (ListHolds(ignore, sighting.friendUid)) {
            continue;
        }
        const auto found = friendsByUid.find(sighting.friendUid);
        if (found != friendsByUid.end() && found->second != nullptr) {
            found->second->reportable = true;
            touched[sighting.friendUid] = found->second;
        }
        parks.insert(sighting.parkUid);
    }
    reportCandidates.assign(parks.begin(), parks.end());
    if (!touched.empty()) {
        display_.MarkReportTargets(MarksOf(touched));
    }
}

bool GameEngine::ReportListFresh() const {
    // With automatic reporting off, only the friend list's report column and the one-key
    // report read the list: the column is kept within the hour by this action and the hourly
    // one together, and the one-key report fetches a list that has aged. With it on, the
    // hourly sweep's own fetch stands for the run of the 900-second action that follows it.
    // A list for the column alone is not worth asking for again each quarter-hour after a lost
    // answer: it waits for the next hourly read, and the one-key report fetches its own.
    const bool autoReport = account_.Snapshot().autoReport;
    const std::int64_t freshFor = autoReport ? ActionPeriod(ActionKind::FetchReportList)
                                             : ActionPeriod(ActionKind::ReportSweep);
    const std::int64_t since = autoReport ? reportListFetchedAt_ : reportListAskedAt_;
    return since != 0 && ServerTime() - since < freshFor;
}

void GameEngine::RefreshReportCandidates() {
    if (ReportListFresh()) {
        return;
    }
    Log("获取可举报列表...");
    FetchReportCandidates();
}

void GameEngine::ReportSweep() {
    if (reportCandidates.empty()) {
        FetchReportCandidates();
    }
    std::map<std::string, const Friend*> touched;
    // A copy: the sweep must not walk a list that a nested fetch could replace.
    const std::vector<std::string> parks = reportCandidates;
    for (auto uid = parks.rbegin(); uid != parks.rend(); ++uid) {
        if (uid->empty() || *uid == userInfo.uid || *uid == myUid) {
            continue;
        }
        std::string answer;
        if (!game.GetScene(*uid, true, answer)) {
            continue;
        }
        AnswerEnvelope envelope;
        if (!ParseAnswer(answer, envelope)) {
            Log("获取用户信息失败！", LogLevel::kWarning);
            continue;
        }
        if (!CheckAnswer(envelope.root)) {
            continue;
        }
        Park scene;
        DecodeScene(envelope.root, false, carTypeById, ServerTime(), scene);
        shownPark = std::move(scene);
        NoticeOwnCarsIn(shownPark);

        for (size_t index = 1; index < kPlacesPerPark; ++index) {
            Place& place = shownPark.places[index];
            const auto found = friendsByUid.find(place.carOwnerUid);
            if (place.carOwnerUid.empty() || found == friendsByUid.end() ||
                found->second == nullptr) {
                continue;
            }
            const AccountSettings settings = account_.Snapshot();
            const bool listed = ListHolds(settings.reportList, place.carOwnerUid);
            if (settings.reportListWhite ? !listed : listed) {
                continue;
            }
            ReportOneCar(place);
            if (touched.count(place.carOwnerUid) == 0) {
                found->second->reportable = false;
                touched[place.carOwnerUid] = found->second;
            }
            clock_.SleepFor(kPauseBetweenReports);
        }
    }
    reportCandidates.clear();
    if (!touched.empty()) {
        display_.MarkReportTargets(MarksOf(touched));
    }
}

void GameEngine::ReportOneCar(Place& place) {
    if (place.reported) {
        return;
    }
    const AccountSettings settings = account_.Snapshot();
    if (ListHolds(settings.reportListIgnore, place.carOwnerUid)) {
        return;
    }
    const std::int32_t minutes = std::max(kReportMinutes, settings.autoReportTime);
    if (place.minutes < minutes) {
        Log(StringPrintf("【%s】的【%s】停车不到%d分钟(可设置),跳过举报.",
                         place.carOwnerName.c_str(), place.carName.c_str(), minutes));
        return;
    }
    if (settings.autoReportEarn > 0 && place.earned < settings.autoReportEarn) {
        Log(StringPrintf("【%s】的【%s】没赚够%d金(可设置),跳过举报.", place.carOwnerName.c_str(),
                         place.carName.c_str(), settings.autoReportEarn));
        return;
    }
    std::string answer;
    if (!game.ReportCar(place, place.ownerUid, answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        return;
    }
    if (!CheckAnswer(envelope.root)) {
        if (AnswerCode(envelope.root) == kMcNotOnOwnersFriends) {
            IgnoreFriend(place.carOwnerUid);
            Log("举报失败！(不在对方好友列表，已加入忽略名单)", LogLevel::kWarning);
        }
        return;
    }
    const Json::Value& user = Member(envelope.root, "user");
    const std::int32_t gold = ReadInt(Member(user, "gold"));
    const std::int32_t exp = ReadInt(Member(user, "exp"));
    const std::int32_t goldGain = FigureGain(gold, userInfo.gold);
    const std::int32_t expGain = FigureGain(exp, userInfo.exp);
    userInfo.gold = gold;
    userInfo.exp = exp;
    place.reported = true;
    RecordEarning(EarningEvent::kReport, goldGain, expGain);
    display_.ShowUserInfo(userInfo);
    Log(StringPrintf("举报【%s】的【%s】成功，收获%d金，经验增加%d", place.carOwnerName.c_str(),
                     place.carName.c_str(), goldGain, expGain),
        LogLevel::kInfo,
        {{"event", "report"},
         {"owner", place.carOwnerName},
         {"car", place.carName},
         {"gold", goldGain},
         {"experience", expGain}});
}

void GameEngine::OneKeyReport() {
    Log("正在刷新可以举报的好友列表...");
    // A list kept for the column may be up to an hour old; the sweep takes a fresh one then.
    if (reportListFetchedAt_ == 0 ||
        ServerTime() - reportListFetchedAt_ >= ActionPeriod(ActionKind::FetchReportList)) {
        reportCandidates.clear();
    }
    ReportSweep();
    Log("一键举报完成!");
}

void GameEngine::HourlyReport() {
    // The candidates and the friends' marks stay current either way; only the reports wait
    // for the user's say-so.
    if (!account_.Snapshot().autoReport) {
        if (!ReportListFresh()) {
            FetchReportCandidates();
        }
        return;
    }
    Log("举报所有可举报车辆...");
    FetchReportCandidates();
    ReportSweep();
    Log("自动举报完成!");
}

}  // namespace kelvarin
