#include "engine/dates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "cos/writer.hpp"
#include "engine/session.hpp"
#include "engine/text.hpp"
#include "fonts/std14.hpp"

namespace quillery::engine::dates {

namespace {

using Genitive = std::array<std::string_view, 12>;

constexpr DateLanguage LANGUAGES[] = {
#include "engine/date_languages.inc"
};

std::u32string code_points(std::string_view s) {
    return decode_utf8(s);
}

void append_utf8(std::string& out, char32_t c) {
    out += encode_utf8(std::u32string_view(&c, 1));
}

std::string trim(std::string_view s) {
    return trim_unicode(s);
}

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_code_letter(char32_t c) {
    return c == 'd' || c == 'm' || c == 'y';
}

} // namespace

std::span<const DateLanguage> languages() {
    return LANGUAGES;
}

const DateLanguage& english() {
    return LANGUAGES[0];
}

const DateLanguage* language(std::string_view code) {
    const std::string wanted = lower_ascii(trim(code));
    for (const DateLanguage& l : LANGUAGES)
        if (l.code == wanted) return &l;
    return nullptr;
}

std::vector<Run> runs(std::string_view format) {
    const auto cps = code_points(format);
    std::vector<Run> out;
    for (std::size_t i = 0; i < cps.size();) {
        if (cps[i] == '\\') {
            if (i + 1 < cps.size()) {
                out.push_back({1, cps[i + 1], true});
                i += 2;
            } else {
                out.push_back({1, '\\', true});
                ++i;
            }
            continue;
        }
        std::size_t j = i;
        while (j < cps.size() && cps[j] == cps[i]) ++j;
        out.push_back({j - i, cps[i], false});
        i = j;
    }
    return out;
}

Result<std::string, std::string> check_date_format(std::string_view format) {
    const std::string trimmed = trim(format);
    if (trimmed.empty()) return std::unexpected("the date format is empty");
    const auto cps = code_points(trimmed);
    if (cps.size() > 64) return std::unexpected("the date format is longer than 64 characters");
    std::vector<char32_t> unescaped;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '\\') {
            ++i;
            continue;
        }
        unescaped.push_back(cps[i]);
    }
    for (char32_t c : unescaped)
        if (c == 'H' || c == 'h' || c == 'M' || c == 's' || c == 't')
            return std::unexpected(fmt::format(
                "`{}` is a time letter (H h M s t); put \\ before it to show it as is", char(c)));
    if (std::none_of(unescaped.begin(), unescaped.end(), is_code_letter))
        return std::unexpected("the date format shows no year (y), month (m) or day (d)");
    for (const Run& run : runs(trimmed)) {
        if (run.literal || !is_code_letter(run.character)) continue;
        const bool ok = run.character == 'y' ? (run.count == 2 || run.count == 4)
                                             : (run.count >= 1 && run.count <= 4);
        if (ok) continue;
        const std::string letters(run.count, static_cast<char>(run.character));
        const char* use = run.character == 'y'   ? "yy or yyyy"
                          : run.character == 'm' ? "m, mm, mmm or mmmm"
                                                 : "d, dd, ddd or dddd";
        return std::unexpected(fmt::format("`{}` is not a date code; use {}", letters, use));
    }
    return trimmed;
}

std::string format_day(std::string_view format, const Date& date, const DateLanguage& lang) {
    const auto all = runs(format);
    const bool has_day_number = std::any_of(all.begin(), all.end(), [](const Run& r) {
        return !r.literal && r.character == 'd' && r.count <= 2;
    });
    std::optional<int> weekday;
    if (date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
        date.day >= 1 && date.day <= 31) {
        static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        std::int64_t y = date.year - (date.month < 3 ? 1 : 0);
        weekday = int((y + y / 4 - y / 100 + y / 400 + t[date.month - 1] + date.day) % 7);
    }
    const bool month_ok = date.month >= 1 && date.month <= 12;
    std::string out;
    for (const Run& run : all) {
        if (run.literal) {
            append_utf8(out, run.character);
            continue;
        }
        const std::size_t n = run.count;
        switch (run.character) {
        case 'd':
            if (n == 1) out += fmt::format("{}", date.day);
            else if (n == 2) out += fmt::format("{:02}", date.day);
            else if (!weekday) out += fmt::format("{}", date.day);
            else out += n == 3 ? lang.short_weekdays[*weekday] : lang.weekdays[*weekday];
            continue;
        case 'm':
            if (n == 1) out += fmt::format("{}", date.month);
            else if (n == 2) out += fmt::format("{:02}", date.month);
            else if (!month_ok) out += fmt::format("{}", date.month);
            else if (n == 3) out += lang.short_months[date.month - 1];
            else if (has_day_number && lang.genitive_months)
                out += (*lang.genitive_months)[date.month - 1];
            else out += lang.months[date.month - 1];
            continue;
        case 'y':
            if (n == 2) {
                out += fmt::format("{:02}", ((date.year % 100) + 100) % 100);
                continue;
            }
            if (n == 4) {
                out += fmt::format("{:04}", std::clamp<std::int64_t>(date.year, 0, 9999));
                continue;
            }
            break;
        default: break;
        }
        for (std::size_t i = 0; i < n; ++i) append_utf8(out, run.character);
    }
    return out;
}

std::string unwritable(std::string_view text) {
    std::vector<char32_t> seen;
    std::string out;
    for (char32_t c : code_points(text)) {
        if (c == '?' || c == '\t' || fonts::win_ansi_byte(c)) continue;
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        append_utf8(out, c);
    }
    return out;
}

Result<void, std::string> set_date_format(Session& session, std::string_view format) {
    std::string checked = QTRY(check_date_format(format));
    if (checked == DEFAULT_FORMAT)
        session.date_format.reset();
    else
        session.date_format = std::move(checked);
    return {};
}

namespace {

// A text in double quotes with escapes, as the message shows it.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

Result<void, std::string> set_date_language(Session& session, std::optional<std::string_view> code) {
    if (!code) {
        session.date_language.reset();
        return {};
    }
    const DateLanguage* lang = language(*code);
    if (!lang) {
        std::string codes;
        for (const DateLanguage& l : LANGUAGES) {
            if (!codes.empty()) codes += ", ";
            codes += l.code;
        }
        return std::unexpected(
            fmt::format("unknown date language {} (use one of {})", quoted(*code), codes));
    }
    session.date_language = std::string(lang->code);
    return {};
}

Date today(const Session& session) {
    std::int64_t secs = 0;
    if (session.clock) {
        secs = session.clock();
        if (session.utc_offset) secs += session.utc_offset();
    } else {
        secs = session.now_secs();
        if (session.utc_offset) {
            secs += session.utc_offset();
        } else {
            const std::time_t t = static_cast<std::time_t>(secs);
            std::tm local{};
            if (::localtime_r(&t, &local)) secs += local.tm_gmtoff;
        }
    }
    if (secs < 0) return Date{};
    const std::string d = cos::pdf_date(secs);
    if (d.size() < 10 || !d.starts_with("D:")) return Date{};
    try {
        return Date{std::stoll(d.substr(2, 4)), static_cast<std::uint8_t>(std::stoi(d.substr(6, 2))),
                    static_cast<std::uint8_t>(std::stoi(d.substr(8, 2)))};
    } catch (...) {
        return Date{};
    }
}

Result<std::string, std::string> today_text(const Session& session,
                                            std::optional<std::string_view> format,
                                            std::optional<std::string_view> code) {
    std::string fmt_text;
    if (format)
        fmt_text = QTRY(check_date_format(*format));
    else
        fmt_text = session.date_format.value_or(std::string(DEFAULT_FORMAT));
    const DateLanguage* lang = nullptr;
    if (code) lang = language(*code);
    else if (session.date_language) lang = language(*session.date_language);
    return format_day(fmt_text, today(session), lang ? *lang : english());
}

Result<std::string, std::string> today_text_for_pdf(const Session& session,
                                                    std::optional<std::string_view> format,
                                                    std::optional<std::string_view> code) {
    std::string text = QTRY(today_text(session, format, code));
    const std::string bad = unwritable(text);
    if (bad.empty()) return text;
    return std::unexpected(fmt::format(
        "\"{}\" can't be written into the PDF yet: Fill & Sign text is Western European only ({}); "
        "pick a numeric format such as dd.mm.yyyy",
        text, bad));
}

} // namespace quillery::engine::dates
