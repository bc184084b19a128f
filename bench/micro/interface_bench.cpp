// Interface figures: one frame of a dock area (three docked groups of twenty
// tabs each, drawn into draw lists, no rasterising), and building the icon
// atlas of the whole set at the sizes the interface uses.
#include "widgets/offscreen.hpp"
#include "widgets/text.hpp"
#include "workspace/dock_area.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace quillery;

class NumberedContent final : public workspace::DockContent<int> {
  public:
    void body(const int&) override {}
    float label_width(const int&, const std::string& title, const workspace::DockStyle& s) override {
        return widgets::text_size(title, {s.font_size}).x;
    }
    void draw_label(ImDrawList& list, const int&, const std::string& title, ImVec2 centre,
                    widgets::Color32 color, const workspace::DockStyle& s) override {
        widgets::draw_text(list, centre, title, {s.font_size}, color, widgets::Align::Center);
    }
    bool menu_row(const std::string&, const workspace::DockStyle&) override { return false; }
};

void BM_DockFrame3Groups20Tabs(benchmark::State& state) {
    auto ui = widgets::Offscreen::create(1920, 1080);
    if (!ui) {
        state.SkipWithError("interface fonts missing");
        return;
    }
    using N = docking::Node<int>;
    auto group = [](int first) {
        std::vector<int> p;
        for (int i = 0; i < 20; ++i)
            p.push_back(first + i);
        return N::tabs(p, 3);
    };
    docking::Layout<int> layout{
        N::split(docking::SplitAxis::Horizontal, docking::SplitSize::fixed_first(300), group(0),
                 N::split(docking::SplitAxis::Horizontal, docking::SplitSize::fixed_second(360),
                          group(100), group(200))),
        {}};
    workspace::DockStyle style = workspace::DockStyle::from_tokens(widgets::Tokens::light());
    workspace::DockCallbacks<int> cb{[](const int& p) { return "Panel " + std::to_string(p); },
                                     [](const int&) { return docking::Permissions{}; },
                                     [](const int&) { return workspace::PanelLimits{}; }};
    NumberedContent content;
    workspace::DockMemory<int> memory;
    std::size_t actions = 0;
    for (auto _ : state) {
        ui->frame([&] {
            workspace::DockRenderer<int> r(ImHashStr("bench-dock"), style, cb, content, layout, memory);
            actions += r.run({0, 0, 1920, 1080}, {0, 0, 1920, 1080}).actions.size();
        });
    }
    benchmark::DoNotOptimize(actions);
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_DockFrame3Groups20Tabs)->Unit(benchmark::kMicrosecond);

void BM_IconAtlasBuild(benchmark::State& state) {
    std::size_t bytes = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        widgets::IconAtlas atlas(widgets::white_icons());
        for (int px : {16, 18, 20, 24})
            for (const auto& src : widgets::icon_table)
                benchmark::DoNotOptimize(atlas.get(src.name, px));
        bytes = atlas.bytes();
        entries = atlas.entries();
    }
    state.counters["atlas_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["icons"] = double(entries);
    state.counters["sources_missing"] = double(widgets::icon_sources_missing);
}
BENCHMARK(BM_IconAtlasBuild)->Unit(benchmark::kMillisecond);

} // namespace
