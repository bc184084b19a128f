#include "ui/palette.hpp"

#include <algorithm>

#include "ui_support/command_search.hpp"
#include "ui_support/search_text.hpp"

namespace quillery::ui {

namespace {
std::optional<std::uint32_t> score(std::string_view folded, std::string_view text) {
    if (folded.empty()) return 0;
    const auto s = ui_support::search::text_score(folded, ui_support::search::normalize(text));
    if (!s) return std::nullopt;
    return static_cast<std::uint32_t>(std::max(0, 10000 - *s));
}

std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}
} // namespace

std::vector<PaletteHit> palette_hits(std::string_view query,
                                     const std::function<bool(const engine::commands::CommandSpec&)>& enabled) {
    const std::string folded = ui_support::search::normalize(trimmed(query));
    std::vector<PaletteHit> hits;
    for (const auto& c : engine::commands::all()) {
        auto s = score(folded, c.label);
        if (!s) {
            s = score(folded, c.id);
            if (s) *s += kIdPenalty;
        }
        if (!s) continue;
        PaletteHit hit;
        hit.score = *s;
        hit.label = std::string(c.label);
        hit.secondary = c.shortcut ? c.shortcut->label(false) : c.menu ? std::string(*c.menu) : "Command";
        hit.id = std::string(c.id);
        hit.available = enabled(c);
        hits.push_back(std::move(hit));
    }
    std::stable_sort(hits.begin(), hits.end(), [](const PaletteHit& a, const PaletteHit& b) {
        if (a.score != b.score) return a.score < b.score;
        return a.available && !b.available;
    });
    if (hits.size() > kPaletteHits) hits.resize(kPaletteHits);
    return hits;
}

} // namespace quillery::ui
