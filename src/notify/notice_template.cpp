/*
 * Checks and fills in templates whose fields are written as {{name}}. Walk does the parsing for
 * both: CheckTemplate passes it a callback that looks for unknown names, RenderTemplate callbacks
 * that build the output. This way both agree on what a field is. Values are escaped for the body's
 * format, which EscapeFor picks from the content type.
 */
#include "notify/notice_template.h"

#include <cstdio>
#include <functional>

namespace kelvarin::notify {

namespace {

// Walks the template: text between fields goes to `text`, each field's name to `field`.
// False at a "{{" without its "}}".
bool Walk(const std::string& input, const std::function<void(std::string_view)>& text,
          const std::function<void(const std::string&)>& field) {
    // "a{{ gold }}b" gives the text "a", the field "gold" and the text "b". Text pieces may be
    // empty, as between two adjacent fields, and are views into input.
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t open = input.find("{{", at);
        if (open == std::string::npos) {
            text(std::string_view(input).substr(at));
            return true;
        }
        text(std::string_view(input).substr(at, open - at));
        const std::size_t close = input.find("}}", open + 2);
        if (close == std::string::npos) {
            return false;
        }
        std::string name = input.substr(open + 2, close - open - 2);
        // Only spaces are trimmed; a tab or line break stays part of the name.
        while (!name.empty() && name.front() == ' ') {
            name.erase(0, 1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        field(name);
        at = close + 2;
    }
    return true;
}

// Escapes the inside of a JSON string and adds no quotes; the template has to supply them around
// the field.
std::string JsonEscaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", byte);
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Keeps letters, digits and - _ . ~ and writes each other byte as % and two hex digits: "a b&c"
// becomes "a%20b%26c", and "é" becomes "%C3%A9".
std::string FormEscaped(const std::string& value) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

TemplateEscape EscapeFor(const std::string& contentType) {
    // Comparing only the start lets a parameter follow, as in "; charset=UTF-8". Every other type
    // is escaped as JSON.
    return contentType.rfind("application/x-www-form-urlencoded", 0) == 0 ? TemplateEscape::kForm
                                                                          : TemplateEscape::kJson;
}

std::optional<std::string> CheckTemplate(const std::string& text,
                                         const std::map<std::string, std::string>& known) {
    std::string unknown;
    const bool closed = Walk(
        text, [](std::string_view) {},
        [&](const std::string& name) {
            // Keeps only the first unknown name for the message.
            if (unknown.empty() && known.count(name) == 0) {
                unknown = name;
            }
        });
    // Comes before the unknown name, so a template with both mistakes reports the missing "}}".
    if (!closed) {
        return "the template has a \"{{\" without its \"}}\"";
    }
    if (!unknown.empty()) {
        std::string names;
        for (const auto& [name, value] : known) {
            names += names.empty() ? name : ", " + name;
        }
        return "the template names the unknown field {{" + unknown + "}} (known: " + names + ")";
    }
    return std::nullopt;
}

// Values go straight to the output and are not walked again, so a reason containing "{{gold}}"
// stays as it is. A name without a value in fields adds nothing.
std::string RenderTemplate(const std::string& text,
                           const std::map<std::string, std::string>& fields,
                           TemplateEscape escape) {
    std::string out;
    Walk(
        text, [&](std::string_view part) { out += part; },
        [&](const std::string& name) {
            const auto found = fields.find(name);
            if (found != fields.end()) {
                out += escape == TemplateEscape::kForm ? FormEscaped(found->second)
                                                       : JsonEscaped(found->second);
            }
        });
    return out;
}

}  // namespace kelvarin::notify
