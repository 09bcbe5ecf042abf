/*
 * Decides whether a logged line is one the engine is known to write, by matching it against a
 * fixed table of printf-like formats. IsKnownLine tries the formats in turn and FillsFormat does
 * the matching, consuming format and text from the front by recursion. Matching is byte for byte,
 * so punctuation, width of signs and spacing in the table must equal the engine's own text
 * exactly. What fills a %s is not checked; the usual fill-ins are kept in a separate list.
 */
#include "known_log_lines.h"

#include <algorithm>

namespace kelvarin::test {

// Each step handles one placeholder or one byte and leaves the rest to the recursive call. An
// empty format fits only an empty text, so leftovers on either side mean no match. A percent sign
// that starts none of the three placeholders is compared as an ordinary character.
bool FillsFormat(std::string_view format, std::string_view text) {
    if (format.empty()) {
        return text.empty();
    }
    if (format.rfind("%s", 0) == 0) {
        // Tries each length for the %s, from nothing up to the whole rest, and backtracks if what
        // follows does not fit. The bound is inclusive because a format ending in %s matches only
        // once all the text is taken.
        for (size_t taken = 0; taken <= text.size(); ++taken) {
            if (FillsFormat(format.substr(2), text.substr(taken))) {
                return true;
            }
        }
        return false;
    }
    const bool padded = format.rfind("%02d", 0) == 0;
    if (padded || format.rfind("%d", 0) == 0) {
        // Only a plain %d may carry a minus sign. "-5" fits %d with one digit counted, whereas
        // %02d refuses it; "100" fits %02d, since two digits are a minimum and not a width.
        size_t at = !padded && !text.empty() && text[0] == '-' ? 1 : 0;
        const size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        const size_t digits = at - first;
        if (digits < (padded ? 2u : 1u)) {
            return false;
        }
        // Greedy is enough: no format puts a digit right after a number.
        return FillsFormat(format.substr(padded ? 4 : 2), text.substr(at));
    }
    // The emptiness test has to come first, since text[0] is read right after it.
    return !text.empty() && format[0] == text[0] && FillsFormat(format.substr(1), text.substr(1));
}

const std::vector<std::string>& KnownLogFormats() {
    // Built once on first use and then shared, so the returned reference stays valid. Near twins
    // are separate entries on purpose: the sign-in failure appears both with and without the
    // closing exclamation mark.
    static const std::vector<std::string> formats = {
        // Start, sign-in and the queue's periodic actions.
        "正在启动...",
        "获取登录信息失败",
        "获取首页信息失败",
        "登录停车位失败",
        "登录停车位成功！",
        "暂停中, 请点击“开始” ...",
        "更新道具列表...",
        "获取可举报列表...",
        "更新好友状态...",
        "检查是否使用免贴卡...",
        "更新车辆列表...",
        "刷新好友状态...",
        "刷新停车位...",
        "刷新车辆列表...",
        // Daily chores and the own refresh.
        "获取登录信息失败！",
        "【签到】成功！",
        "今日已签到",
        "【登录礼包】【金币 +%d】",
        "*提示: 如需使用双倍卡，请在“设置”里勾选“使用双倍卡”.",
        "获取用户信息失败！",
        // A refused answer.
        "错误： %s  code：%d",
        "错误：服务器忙！",
        // Parking.
        "获取车辆信息失败！",
        "重设定时停车任务...",
        "定时任务: 【%02d小时%02d分】后换停【%s】.",
        "【%02d小时%02d分】后再次换停【%s】.",
        "停车白名单为空，请确认！",
        "【选项】只停在爱心车位!",
        "【选项】允许使用爱心车位!",
        "【提示】您的好友列表里已经没有可用的爱心车位, 自动使用标准车位!",
        "【选项】您是红钻用户, 将使用爱心车位优先!",
        "【提示】您不是红钻用户, 自动忽略爱心车位优先选项!",
        "【%s】换停到【%s】家%s，换停收获%d金，经验增加%d",
        "使用了一张双倍卡，还剩%d张.",
        "拾取【汽车配件】成功！",
        "拾取零件失败！！",
        "停车失败 code:%d",
        "停车失败! 当前车位非好友, 忽略并重新查找车位...",
        "未找到可用车位，请确认名单过滤设置和选项是否正确！",
        "重试查找可用车位 ...",
        "一键换停完成！",
        "没有可换停车辆！",
        // Ticketing.
        "好友使用了免贴卡，【%02d小时%02d分钟】后过期...",
        "贴了【%s】的条，没收%s收入共%d金，经验增加%d",
        "一键贴条完成！",
        "没有可贴条车辆！",
        // Reporting.
        "正在刷新可以举报的好友列表...",
        "一键举报完成!",
        "举报所有可举报车辆...",
        "自动举报完成!",
        "【%s】的【%s】停车不到%d分钟(可设置),跳过举报.",
        "【%s】的【%s】没赚够%d金(可设置),跳过举报.",
        "举报【%s】的【%s】成功，收获%d金，经验增加%d",
        "举报失败！(不在对方好友列表，已加入忽略名单)",
        // Cards.
        "您使用了免贴卡，将在【%02d小时%02d分钟】后过期.",
        "定时任务:【%02d小时%02d分钟】后将自动使用新的免贴卡.",
        "*提示: 如果不想使用免贴卡，请在“设置界面”里去掉“使用免贴卡”选项.",
        "*提示: 如果要使用免贴卡，请在“设置界面”勾选“使用免贴卡”选项.",
        "*提示: 已经没有免贴卡，跳过此选项.",
        "【5秒钟】后启用免贴卡...",
        "使用免贴卡成功，将在【24小时】后过期，还剩【%d】张.",
        "登录已过期, 正在重新登录...",
        "重新登录成功!",
        "重新登录失败, %d分钟后重试...",
        "重新登录需要输入验证码...",
        "验证码有误, 请重新输入...",
        "没有保存的密码, 请输入密码重新登录...",
        "密码错误, 已停止自动重新登录, 请重新输入密码...",
        "需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ...",
        "收益记录文件已损坏, 已重新开始记录.",
    };
    return formats;
}

const std::vector<std::string>& KnownLogFillIns() {
    // The first fills the second %s of the line about a finished move; the other two fill the
    // share of the income in the ticket line.
    static const std::vector<std::string> fillIns = {"的爱心车位", "一半", "全部"};
    return fillIns;
}

bool IsKnownLine(const std::string& line) {
    const auto& formats = KnownLogFormats();
    return std::any_of(formats.begin(), formats.end(),
                       [&](const std::string& format) { return FillsFormat(format, line); });
}

}  // namespace kelvarin::test
