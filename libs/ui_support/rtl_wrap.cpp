#include "ui_support/rtl_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "i18n/display_registry.hpp"
#include "i18n/strings.hpp"

namespace quillery::ui_support {
namespace {

bool same_formats(const gui_text::LayoutJob& job) {
    if (job.sections.empty()) return false;
    for (const auto& s : job.sections)
        if (!(s.format == job.sections.front().format)) return false;
    return true;
}

std::shared_ptr<const gui_text::Galley> one_line(gui_text::TextSystem& text, const gui_text::TextFormat& format,
                                                 std::string_view s) {
    gui_text::LayoutJob job;
    job.append(s, 0.0F, format);
    if (job.sections.empty()) job.sections.push_back({0.0F, 0, 0, format});
    job.wrap.max_width = std::numeric_limits<float>::infinity();
    return text.layout(job);
}

} // namespace

void install_rtl_wrap(UiText& ui, bool rtl) {
    ui.rtl_wrap_installed = true;
    ui.rtl_wrap = rtl;
}

std::vector<std::string> units(std::string_view paragraph, float wrap_width,
                               const std::function<float(std::string_view)>& width) {
    std::vector<std::string> out;
    std::vector<std::string_view> pending;
    auto flush = [&] {
        if (pending.empty()) return;
        std::string joined;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (i) joined += ' ';
            joined.append(pending[i]);
        }
        if (pending.size() > 1 && width(joined) > wrap_width) {
            for (std::string_view w : pending) out.emplace_back(w);
        } else {
            out.push_back(std::move(joined));
        }
        pending.clear();
    };
    for (std::string_view word : i18n::split(paragraph, ' ')) {
        if (i18n::has_rtl_for_rewrap(word)) {
            flush();
            out.emplace_back(word);
        } else {
            pending.push_back(word);
        }
    }
    flush();
    return out;
}

std::vector<std::shared_ptr<const gui_text::Galley>>
rewrap(gui_text::TextSystem& text, const gui_text::TextFormat& format,
       const std::vector<std::string_view>& paragraphs, float wrap_width) {
    auto width = [&](std::string_view s) { return one_line(text, format, s)->rect.width(); };
    std::vector<std::string> lines;
    for (std::string_view p : paragraphs) {
        if (p.empty()) {
            lines.emplace_back();
            continue;
        }
        const auto us = units(p, wrap_width, width);
        const float space = width(" ");
        const float limit = wrap_width + 0.5F;
        std::vector<std::string> current;
        float total = 0.0F;
        auto close = [&] {
            std::string line;
            for (auto it = current.rbegin(); it != current.rend(); ++it) {
                if (!line.empty()) line += ' ';
                line += *it;
            }
            lines.push_back(std::move(line));
            current.clear();
            total = 0.0F;
        };
        for (auto it = us.rbegin(); it != us.rend(); ++it) {
            const float w = width(*it);
            if (!current.empty()) {
                total += space;
                if (total + w > limit) close();
            }
            current.push_back(*it);
            total += w;
        }
        close();
    }
    std::vector<std::shared_ptr<const gui_text::Galley>> out;
    for (const std::string& l : lines) out.push_back(one_line(text, format, l));
    return out;
}

std::vector<TextShape> rewrite(gui_text::TextSystem& text, const TextShape& shape) {
    const auto& g = shape.galley;
    if (!g || !g->job) return {shape};
    const gui_text::LayoutJob& job = *g->job;
    if (!std::isfinite(job.wrap.max_width) || g->rows.size() < 2 || shape.angle != 0.0F ||
        job.wrap.max_rows != std::numeric_limits<std::size_t>::max() || !same_formats(job) ||
        !i18n::has_rtl_for_rewrap(job.text) || !i18n::is_display_text(job.text))
        return {shape};
    const auto paragraphs = i18n::split(job.text, '\n');
    if (paragraphs.size() >= g->rows.size()) return {shape};
    const auto lines = rewrap(text, job.sections.front().format, paragraphs, job.wrap.max_width);
    std::vector<TextShape> out;
    const std::size_t n = g->rows.size();
    const float h = std::max(1.0F, g->rows.back().row->size.y);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float w = lines[i]->rect.width();
        const float x = job.halign == gui_text::HAlign::Center
                            ? shape.pos.x + (g->rect.min.x + g->rect.max.x) / 2.0F - w / 2.0F
                            : shape.pos.x + g->rect.max.x - w;
        const float y = i < n ? shape.pos.y + g->rows[i].pos.y
                              : shape.pos.y + g->rows.back().pos.y + static_cast<float>(i - n + 1) * h;
        out.push_back(TextShape{{x, y}, lines[i], shape.options, 0.0F});
    }
    return out;
}

} // namespace quillery::ui_support
