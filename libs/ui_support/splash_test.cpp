#include <gtest/gtest.h>

#include <map>

#include "i18n/translate.hpp"
#include "ui_support/headless_ui.hpp"
#include "ui_support/splash.hpp"

namespace quillery::ui_support::splash {
namespace {

auto env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* n) -> const char* {
        const auto it = vars.find(n);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

TEST(SplashTiming, ShowsThenFades) {
    Splash s = ready_splash({}, "1.2.3", false, false, 0.0, env({}));
    EXPECT_EQ(s.opacity(10.0), 1.0F); // first paint at 10
    EXPECT_EQ(s.opacity(11.3), 1.0F);
    EXPECT_NEAR(s.opacity(11.4 + 0.175), 0.5F, 1e-4);
    EXPECT_EQ(s.opacity(11.8), 0.0F);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.opacity(10.0), 0.0F);
}

TEST(SplashTiming, ReducedMotionVanishesWithoutFading) {
    Splash s = ready_splash({}, "1", false, true, 0.0, env({}));
    EXPECT_EQ(s.opacity(0.0), 1.0F);
    EXPECT_EQ(s.opacity(1.39), 1.0F);
    EXPECT_EQ(s.opacity(1.41), 0.0F);
}

TEST(SplashTiming, EnvironmentSwitch) {
    EXPECT_FALSE(ready_splash({}, "1", false, false, 0.0, env({{"QUILLERY_NO_SPLASH", "0"}})).finished);
    EXPECT_FALSE(ready_splash({}, "1", false, false, 0.0, env({{"QUILLERY_NO_SPLASH", ""}})).finished);
    EXPECT_TRUE(ready_splash({}, "1", false, false, 0.0, env({{"QUILLERY_NO_SPLASH", "1"}})).finished);
    Splash s = ready_splash({}, "  ", false, false, 0.0, env({}));
    EXPECT_EQ(s.version, "0.1.0");
    EXPECT_EQ(s.version_line(), "Version 0.1.0");
    ASSERT_TRUE(s.live);
    EXPECT_EQ(s.live->steps.size(), 3U);
    EXPECT_EQ(s.live->status, "Ready");
}

TEST(SplashStatus, ChangesAtMostEveryTenthOfASecond) {
    LiveProgress p;
    p.set_status_at("one\ntwo", 1.0);
    EXPECT_EQ(p.status, "one two");
    p.set_status_at("three", 1.05);
    EXPECT_EQ(p.status, "one two");
    EXPECT_EQ(p.pending_status, "three");
    p.set_status_at("four", 1.1);
    EXPECT_EQ(p.status, "four");
}

TEST(SplashGeometry, ScaleAndProgress) {
    EXPECT_EQ(design_scale(2400, 700), 1.0F);
    EXPECT_EQ(design_scale(600, 700), 0.5F);
    LiveProgress p;
    EXPECT_EQ(p.finished_fraction(), 0.0F);
    p.steps.resize(3);
    p.steps[1].state.kind = LiveStepState::Kind::Done;
    EXPECT_NEAR(p.finished_fraction(), 1.0F / 3.0F, 1e-6);
    EXPECT_EQ(premultiply({200, 100, 50, 255}, 0.5F).a, 128);
}

TEST(SplashProgress, LabelsOfTheStartupTasks) {
    using S = StartupTask::State;
    auto label = [](std::vector<StartupTask> t, const char* code) {
        return splash_progress(t, code, false).steps.at(0).label;
    };
    EXPECT_EQ(label({{"OCR languages", S::Waiting}, {"OCR engine", S::Running}}, "en"), "Preparing the OCR engine…");
    EXPECT_EQ(label({{"OCR languages", S::Waiting}}, "en"), "Reading OCR languages…");
    EXPECT_EQ(label({{"x", S::Problem}, {"y", S::Finished}}, "en"), "OCR preparation needs attention");
    EXPECT_EQ(label({{"x", S::Finished}}, "en"), "Ready");
    EXPECT_EQ(label({{"x", S::Finished}}, "ar"), "جاهز");
    const LiveProgress p = splash_progress({{"a", S::Finished}, {"b", S::Running}}, "ar", true);
    EXPECT_TRUE(p.rtl);
    EXPECT_TRUE(p.reduce_motion);
    EXPECT_EQ(p.steps[0].counts, (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
    EXPECT_EQ(p.steps[0].state.kind, LiveStepState::Kind::Running);
}

TEST(SplashPaint, PaintsUntilDismissed) {
    testing::HeadlessUi ui;
    Splash s = ready_splash({}, "1", false, false, 0.0, env({}));
    bool visible = false;
    ui.frame([&] { visible = s.paint_at(0.0).first; });
    EXPECT_TRUE(visible);
    EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 1617);
    // A click at 0.5 s starts the fade; 0.35 s later it is gone.
    ui.frame([&] { s.paint_at(0.5); }, ImVec2(100, 100), true);
    ASSERT_TRUE(s.fade_at);
    EXPECT_EQ(*s.fade_at, 0.5);
    ui.frame([&] { visible = s.paint_at(0.86).first; });
    EXPECT_FALSE(visible);
    // Right to left rows paint too.
    const i18n::ScopedLanguage ar(*i18n::Lang::from_code("ar"));
    Splash r = ready_splash({}, "1", true, false, 0.0, env({}));
    ui.frame([&] { visible = r.paint_at(0.0).first; });
    EXPECT_TRUE(visible);
}

} // namespace
} // namespace quillery::ui_support::splash
