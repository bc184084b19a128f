// Dates written into documents: date formats made of the letters d, m and y,
// the languages of month and weekday names, and the checks that refuse a
// format or a text the document cannot carry.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "engine/edit.hpp"

namespace quillery::engine {
class Session;
}

namespace quillery::engine::dates {

struct DateLanguage {
    std::string_view code;
    std::string_view name;
    std::array<std::string_view, 12> months;
    std::array<std::string_view, 12> short_months;
    std::array<std::string_view, 7> weekdays; // from Sunday
    std::array<std::string_view, 7> short_weekdays;
    std::optional<std::array<std::string_view, 12>> genitive_months;
};

std::span<const DateLanguage> languages();
// The record of a code (compared without case, surrounding blanks removed).
const DateLanguage* language(std::string_view code);
const DateLanguage& english();

inline constexpr std::string_view DEFAULT_FORMAT = "m/d/yyyy";

struct Run {
    std::size_t count = 0;
    char32_t character = 0;
    bool literal = false;
    bool operator==(const Run&) const = default;
};

std::vector<Run> runs(std::string_view format);
// The trimmed format, or the message that refuses it.
Result<std::string, std::string> check_date_format(std::string_view format);
std::string format_day(std::string_view format, const Date& date, const DateLanguage& language);
// The distinct characters WinAnsi text cannot hold, in order, without separators.
std::string unwritable(std::string_view text);

// Session operations.
Result<void, std::string> set_date_format(Session& session, std::string_view format);
Result<void, std::string> set_date_language(Session& session, std::optional<std::string_view> code);
Date today(const Session& session);
Result<std::string, std::string> today_text(const Session& session,
                                            std::optional<std::string_view> format,
                                            std::optional<std::string_view> language);
Result<std::string, std::string> today_text_for_pdf(const Session& session,
                                                    std::optional<std::string_view> format,
                                                    std::optional<std::string_view> language);

} // namespace quillery::engine::dates
