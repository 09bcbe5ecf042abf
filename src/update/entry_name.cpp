/*
 * Turns a stored archive name into a relative path below the program's folder, or refuses it.
 * CleanEntryName first rejects names that start with "/", then lets StripLeadingParts cut off
 * drive letters, leading separators and parent steps, and at last splits what is left and joins it
 * with "/". The "/" test must come before the stripping, which would turn "/etc/x" into "etc/x".
 */
#include "update/entry_name.h"

#include <array>
#include <vector>

namespace kelvarin {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The rule packages have always been cleaned by: repeatedly strip a drive letter and a
// leading separator, and drop everything up to and including the first parent step that is
// still there, until none of these applies.
std::string StripLeadingParts(std::string name) {
    static constexpr std::array<std::string_view, 4> kParentSteps = {"\\..\\", "\\../", "/../",
                                                                     "/..\\"};
    // Each change shortens the name, so the loop ends. Another pass is needed because a cut can
    // bare a new prefix: "a\..\C:\b" becomes "C:\b", then "b".
    for (bool changed = true; changed;) {
        changed = false;
        if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
            name.erase(0, 2);
            changed = true;
        }
        if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            changed = true;
        }
        for (const std::string_view step : kParentSteps) {
            const size_t at = name.find(step);
            if (at != std::string::npos) {
                name.erase(0, at + step.size());
                changed = true;
                break;
            }
        }
    }
    return name;
}

}  // namespace

std::optional<std::string> CleanEntryName(std::string_view stored) {
    if (stored.empty() || stored.front() == '/') {
        return std::nullopt;
    }
    const std::string stripped = StripLeadingParts(std::string(stored));

    std::vector<std::string_view> steps;
    std::string_view rest = stripped;
    while (!rest.empty()) {
        size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::string_view step = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (step.empty() || step == ".") {
            continue;
        }
        // A ".." that gets here lacks a separator on one side, as in "../x" or "a/..", so the
        // stripping did not match it.
        if (step == "..") {
            return std::nullopt;
        }
        steps.push_back(step);
    }
    // "C:\" and "./" leave no step, and so no name to write to.
    if (steps.empty()) {
        return std::nullopt;
    }
    std::string cleaned;
    for (const std::string_view step : steps) {
        if (!cleaned.empty()) {
            cleaned += '/';
        }
        cleaned += step;
    }
    return cleaned;
}

}  // namespace kelvarin
