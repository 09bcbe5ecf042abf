#include "base/json_parse.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace kelvarin {

bool ParseJsonText(std::string_view text, Json::Value& root) {
    // One reader per thread: building one costs more than parsing a short answer.
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    const char* begin = text.empty() ? "" : text.data();
    try {
        return reader->parse(begin, begin + text.size(), &root, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kelvarin
