#include "base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::base::log {
namespace {

TEST(LogFilter, DefaultFilterLevels) {
    const Filter f = Filter::parse(default_filter);
    struct Case {
        const char* target;
        Level level;
    } cases[] = {
        {"quillery", Level::Info},     {"quillery::render", Level::Info},
        {"quillery_cos", Level::Info}, // the glob covers every quillery* target
        {"spdlog", Level::Warn},       {"other::quillery", Level::Warn},
    };
    for (const Case& c : cases) EXPECT_EQ(f.level_for(c.target), c.level) << c.target;
}

TEST(LogFilter, LongestMatchingPatternWinsAndBadDirectivesAreReported) {
    std::vector<std::string> rejected;
    const Filter f = Filter::parse(
        " error , quillery=info, quillery::render=trace, quillery::render::pool=off, x=loud, =warn",
        &rejected);
    EXPECT_EQ(f.level_for("elsewhere"), Level::Error);
    EXPECT_EQ(f.level_for("quillery::cos"), Level::Info);
    EXPECT_EQ(f.level_for("quillery::render"), Level::Trace);
    EXPECT_EQ(f.level_for("quillery::render::raster"), Level::Trace);
    EXPECT_EQ(f.level_for("quillery::render::pool"), Level::Off);
    EXPECT_EQ(f.level_for("quillery::renderer"), Level::Info); // not below "quillery::render"
    EXPECT_EQ(rejected, (std::vector<std::string>{"x=loud", "=warn"}));
}

TEST(LogFacade, RecordsReachTheSinkOnlyWhenEnabled) {
    std::vector<std::string> seen;
    set_sink([&](const Record& r) {
        seen.push_back(std::string(level_name(r.level)) + " " + std::string(r.target) + " " +
                       std::string(r.message));
    });
    set_filter(Filter::parse("warn,quillery*=info"));
    info("quillery::cos", "opened {} objects", 12);
    debug("quillery::cos", "not shown");
    info("other", "not shown");
    error("other", "shown {}", "always");
    set_sink({});
    set_filter(Filter::parse(default_filter));
    EXPECT_EQ(seen, (std::vector<std::string>{"info quillery::cos opened 12 objects",
                                              "error other shown always"}));
}

} // namespace
} // namespace quillery::base::log
