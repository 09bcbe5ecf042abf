/*
 * Draws a number below a hundred to choose one of five name patterns, then fills the pattern from
 * fixed tables. Every draw comes from the caller's generator, so adding, dropping or reordering a
 * draw changes what that generator yields afterwards. Nothing checks for duplicates, so two
 * players may get the same name.
 */
#include "game/nicknames.h"

#include <array>

namespace kelvarin::sandbox {
namespace {

// Between includes both ends, so N - 1 is the last index it can give. The table needs at least one
// entry, because an empty one would still be read at index 0.
template <size_t N>
const char* Pick(Rng& rng, const std::array<const char*, N>& items) {
    return items[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(N) - 1))];
}

constexpr std::array<const char*, 16> kMoods = {
    "快乐的", "安静的", "勇敢的", "孤独的", "调皮的", "温柔的", "疯狂的", "懒懒的",
    "飞翔的", "微笑的", "爱笑的", "忧郁的", "迷路的", "会飞的", "淡定的", "倔强的"};
constexpr std::array<const char*, 20> kThings = {
    "小猫", "小狗", "兔子", "熊猫", "企鹅", "海豚", "蜗牛", "刺猬", "松鼠", "狐狸",
    "鲸鱼", "蝴蝶", "星星", "月亮", "云朵", "雨滴", "风筝", "咖啡", "奶茶", "西瓜"};
constexpr std::array<const char*, 16> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                                                   "周", "吴", "徐", "孙", "马", "朱", "胡", "林"};
constexpr std::array<const char*, 12> kGiven = {"小明", "小红", "大伟", "晓燕", "建国", "丽丽",
                                                "子涵", "浩然", "思思", "欣怡", "俊杰", "雨轩"};
constexpr std::array<const char*, 12> kLatin = {"Tony",  "Lily", "Jack", "Coco", "Kevin", "Momo",
                                                "Sunny", "Leo",  "Echo", "Vivi", "Andy",  "Nana"};
constexpr std::array<const char*, 8> kOdd = {"【车神】", "~飞飞~",   "Mr.\"Car\"", "C:\\车库",
                                             "★停车王★", "『追风』", "小<胖>",     "路过…"};

}  // namespace

std::string MakeNickname(Rng& rng) {
    // The bounds below are running totals of shares in a hundred: 40, 25, 20, 10 and the last 5. A
    // draw of 64 still gives a surname with a given name, while 65 gives a Latin handle.
    const int64_t kind = rng.Between(0, 99);
    if (kind < 40) {
        return std::string(Pick(rng, kMoods)) + Pick(rng, kThings);
    }
    if (kind < 65) {
        return std::string(Pick(rng, kSurnames)) + Pick(rng, kGiven);
    }
    if (kind < 85) {
        return std::string(Pick(rng, kLatin)) + (rng.Percent(50) ? "_" : "") +
               std::to_string(rng.Between(1, 99));
    }
    if (kind < 95) {
        return std::string("阿") + Pick(rng, kSurnames) + Pick(rng, kThings);
    }
    return Pick(rng, kOdd);
}

}  // namespace kelvarin::sandbox
