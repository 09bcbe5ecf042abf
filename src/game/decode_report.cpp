/*
 * Flattens the nested ranking, friend by friend and entry by entry, into one list, so a friend
 * with three entries yields three sightings with the same friendUid.
 */
#include "game/decoders.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"

namespace kelvarin {

namespace {

// Answers an index out of range with the shared null value, so a null or short entry still makes a
// sighting, with empty texts for the elements it lacks.
const Json::Value& Element(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size()) {
        return Json::Value::nullSingleton();
    }
    return array[index];
}

}  // namespace

std::vector<ReportSighting> DecodeReportRanking(const Json::Value& root) {
    std::vector<ReportSighting> sightings;
    const Json::Value& ranking = Member(Member(root, "data"), "ranking");
    if (!ranking.isObject() && !ranking.isArray()) {
        return sightings;
    }
    std::string scratch;
    for (auto it = ranking.begin(), end = ranking.end(); it != end; ++it) {
        // A null member passes but has nothing to walk, so it adds no sighting.
        if (!it->isNull() && !it->isArray()) {
            continue;
        }
        const std::string friendUid = LegacyToUtf8(MemberName(it, scratch));
        for (const Json::Value& entry : *it) {
            if (!entry.isNull() && !entry.isArray()) {
                continue;
            }
            sightings.push_back(
                {friendUid, ReadText(Element(entry, 1)), ReadText(Element(entry, 3))});
        }
    }
    return sightings;
}

}  // namespace kelvarin
