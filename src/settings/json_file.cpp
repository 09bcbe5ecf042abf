#include "settings/json_file.h"

#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/atomic_file.h"
#include "base/unicode.h"

namespace kelvarin {

namespace {

// Reads at most `limit` bytes of a regular file; anything else, or anything longer, fails.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO put in the settings file's place from hanging the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= limit) {
        std::string bytes(limit + 1, '\0');
        std::size_t filled = 0;
        bool ok = true;
        // Read one byte past the limit so that a file that grew since fstat is still refused.
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ok = false;
                break;
            }
            if (got == 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        if (ok && filled <= limit) {
            bytes.resize(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

std::string SerializeSettingsJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

std::string EncodeSettingsText(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string DecodeSettingsText(std::string_view utf16le) {
    std::u16string units;
    units.reserve(utf16le.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const auto low = static_cast<unsigned char>(utf16le[i]);
        const auto high = static_cast<unsigned char>(utf16le[i + 1]);
        units.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    std::u16string_view text(units);
    if (!text.empty() && text.front() == u'\uFEFF') {
        text.remove_prefix(1);
    }
    return Utf16ToUtf8(text);
}

std::optional<Json::Value> ReadJsonFile(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxSettingsFileBytes);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const std::string text = DecodeSettingsText(*bytes);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        return std::nullopt;
    }
    return value;
}

bool WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) {
    return WriteFileAtomically(path, EncodeSettingsText(SerializeSettingsJson(value)));
}

}  // namespace kelvarin
