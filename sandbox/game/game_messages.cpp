/*
 * Holds the Chinese message texts for the answer codes in one table that lives as long as the
 * program, and looks them up for the refusals the game server sends.
 */
#include "game/game_messages.h"

namespace kelvarin::sandbox {

const std::map<int, std::string>& GameMessages() {
    // Built on the first call and shared from then on, so the returned reference stays valid. C++
    // guards this first construction when several threads arrive at once.
    static const std::map<int, std::string> messages = {
        {kMcBadRequest, "参数错误"},
        {kMcNotSignedIn, "登录已失效，请重新登录"},
        {kMcSessionExpired, "游戏会话已过期，请刷新页面"},
        {kMcUnknownMethod, "未知的请求"},
        {kMcNoSuchUser, "该用户不存在"},
        {kMcNoSuchCar, "车辆不存在"},
        {kMcOwnPark, "不能停在自己的车位上"},
        {kMcOwnerNotFriend, "车位主人不是您的好友"},
        {kMcPlaceTaken, "该车位已经有车了"},
        {kMcNoSuchPlace, "车位不存在"},
        {kMcSameParkAgain, "不能连续停在同一个好友的车位"},
        {kMcRedLovePlace, "红钻用户同一时间只能占用一个爱心车位"},
        {kMcPlaceEmpty, "该车位上没有车"},
        {kMcLovePlaceNoTicket, "爱心车位上的车不能贴条"},
        {kMcCarProtected, "对方使用了免贴卡，不能贴条"},
        {kMcTicketTooSoon, "停车不足15分钟，不能贴条"},
        {kMcReportTooSoon, "停车不足8小时，不能举报"},
        {kMcNotOnOwnersList, "您不在车主的好友列表中，不能举报"},
        {kMcLovePlaceNoReport, "爱心车位上的车不能举报"},
        {kMcOwnCarReport, "不能举报自己的车"},
        {kMcReportInOwnPark, "自己车位上的车请贴条"},
        {kMcNoCard, "道具数量不足"},
        {kMcProtectionInForce, "免贴卡还在有效期内"},
        {kMcPropNotUsable, "该道具不能在这里使用"},
        {kMcAlreadySignedIn, "今天已经签到过了"},
        {kMcNoPartToPick, "没有可以拾取的配件"},
    };
    return messages;
}

std::string GameMessage(int code) {
    const auto& messages = GameMessages();
    auto it = messages.find(code);
    // kMcOk has no entry, so it gives an empty text just as an unknown code does. Using find keeps
    // the shared table unchanged.
    return it == messages.end() ? std::string{} : it->second;
}

}  // namespace kelvarin::sandbox
