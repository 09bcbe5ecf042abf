#pragma once

#include <map>
#include <optional>
#include <string>

namespace kelvarin::notify {

// How a field's value is written into a template: as the inside of a JSON string, or
// percent-encoded for a form body.
enum class TemplateEscape { kJson, kForm };

// The escaping that suits a body of this content type.
TemplateEscape EscapeFor(const std::string& contentType);

// Checks a template before any notice is sent with it: every "{{name}}" must name a known
// field. Nothing when it is fine; otherwise one line saying what is wrong.
std::optional<std::string> CheckTemplate(const std::string& text,
                                         const std::map<std::string, std::string>& known);

// The template with each "{{name}}" replaced by its field's escaped value. A name the
// fields lack (CheckTemplate refuses such a template) is left out.
std::string RenderTemplate(const std::string& text,
                           const std::map<std::string, std::string>& fields, TemplateEscape escape);

}  // namespace kelvarin::notify
