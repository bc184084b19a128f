#include "engine/dates.hpp"

#include <gtest/gtest.h>

#include "engine/session.hpp"

namespace quillery::engine::dates {
namespace {

// 2025-03-07 12:00:00 UTC, a Friday.
constexpr std::int64_t MARCH_7_2025 = 1741348800;

Session fixed_session() {
    Session s;
    s.clock = [] { return MARCH_7_2025; };
    return s;
}

TEST(Dates, TableHoldsThirtyFourLanguagesInOrder) {
    ASSERT_EQ(languages().size(), 34u);
    EXPECT_EQ(languages().front().code, "en");
    EXPECT_EQ(languages().back().code, "nb");
    int genitive = 0;
    for (const auto& l : languages()) genitive += l.genitive_months.has_value();
    EXPECT_EQ(genitive, 10);
}

TEST(Dates, FormatsTodayAsTheExamplesShow) {
    const Session s = fixed_session();
    struct Case {
        const char* format;
        const char* language;
        const char* want;
    } cases[] = {
        {nullptr, nullptr, "3/7/2025"},
        {"dd.mm.yyyy", nullptr, "07.03.2025"},
        {"dddd, d mmmm yyyy", "en", "Friday, 7 March 2025"},
        {"d mmmm yyyy", "cs", "7 března 2025"},
        {"mmmm yyyy", "cs", "březen 2025"},
        {"\\d\\a\\y: d", nullptr, "day: 7"},
        {"\\h d/m", nullptr, "h 7/3"},
        {"yyyy年m月d日 (ddd)", "ja", "2025年3月7日 (金)"},
        {"d/m/yyyy", "xx", "7/3/2025"},
    };
    for (const Case& c : cases) {
        auto text = today_text(s, c.format ? std::optional<std::string_view>(c.format) : std::nullopt,
                               c.language ? std::optional<std::string_view>(c.language) : std::nullopt);
        ASSERT_TRUE(text) << (c.format ? c.format : "default") << ": " << text.error();
        EXPECT_EQ(*text, c.want);
    }
}

TEST(Dates, YearCodes) {
    EXPECT_EQ(format_day("yy", Date{2005, 1, 1}, english()), "05");
    EXPECT_EQ(format_day("yyyy", Date{12345, 1, 1}, english()), "9999");
    // A name that cannot be given is written as a number.
    EXPECT_EQ(format_day("dddd mmmm", Date{12345, 13, 5}, english()), "5 13");
}

TEST(Dates, FormatChecksInOrder) {
    struct Case {
        std::string format;
        const char* error;
    } cases[] = {
        {"hh:mm", "`h` is a time letter (H h M s t); put \\ before it to show it as is"},
        {"yyy", "`yyy` is not a date code; use yy or yyyy"},
        {"ddddd/m", "`ddddd` is not a date code; use d, dd, ddd or dddd"},
        {"Q/Q", "the date format shows no year (y), month (m) or day (d)"},
        {"Date", "`t` is a time letter (H h M s t); put \\ before it to show it as is"},
        {"  ", "the date format is empty"},
        {std::string(65, 'h'), "the date format is longer than 64 characters"},
    };
    for (const Case& c : cases) {
        auto checked = check_date_format(c.format);
        ASSERT_FALSE(checked) << c.format;
        EXPECT_EQ(checked.error(), c.error);
    }
    EXPECT_EQ(check_date_format("  \\h d/m ").value(), "\\h d/m");
}

TEST(Dates, SessionSettings) {
    Session s = fixed_session();
    ASSERT_TRUE(set_date_format(s, " m/d/yyyy "));
    EXPECT_FALSE(s.date_format);
    ASSERT_TRUE(set_date_format(s, "d/m/yyyy"));
    EXPECT_EQ(s.date_format, "d/m/yyyy");
    EXPECT_FALSE(set_date_format(s, "hh"));
    EXPECT_EQ(s.date_format, "d/m/yyyy");

    ASSERT_TRUE(set_date_language(s, " FR "));
    EXPECT_EQ(s.date_language, "fr");
    auto bad = set_date_language(s, "xx");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("unknown date language \"xx\" (use one of en, ja, zh-hans"));
    EXPECT_TRUE(bad.error().ends_with("ko, nb)"));
    EXPECT_EQ(s.date_language, "fr");
}

TEST(Dates, TextForThePdfRefusesWhatWinAnsiCannotHold) {
    const Session s = fixed_session();
    auto latin = today_text_for_pdf(s, "dddd d mmmm", "fr");
    ASSERT_TRUE(latin) << latin.error();
    auto japanese = today_text_for_pdf(s, "yyyy年m月d日 (ddd)", "ja");
    ASSERT_FALSE(japanese);
    EXPECT_EQ(japanese.error(),
              "\"2025年3月7日 (金)\" can't be written into the PDF yet: Fill & Sign text is Western "
              "European only (年月日金); pick a numeric format such as dd.mm.yyyy");
    EXPECT_EQ(unwritable("a?b€č"), "č");
}

TEST(Dates, TodayUsesTheOffsetAndFallsBackBefore1970) {
    Session s;
    s.clock = [] { return MARCH_7_2025 + 11 * 3600 + 60; }; // 23:01 UTC
    EXPECT_EQ(today(s), (Date{2025, 3, 7}));
    s.utc_offset = [] { return 3600; };
    EXPECT_EQ(today(s), (Date{2025, 3, 8}));
    s.clock = [] { return -86400; };
    s.utc_offset = nullptr;
    EXPECT_EQ(today(s), (Date{1970, 1, 1}));
}

} // namespace
} // namespace quillery::engine::dates
