// Moving a tab to another page or destination, the back and forward history,
// the page-number field and the selection of whole pages. These only set view
// fields; the document area scrolls in its next pass.
#include <algorithm>
#include <cmath>

#include "canvas/doc_view.hpp"
#include "canvas/text_util.hpp"

namespace quillery::canvas {

void DocView::jump(std::size_t target) {
    target = std::min(target, last_page());
    if (target != page) {
        if (back.empty() || back.back() != page) back.push_back(page);
        if (back.size() > MAX_HISTORY) back.erase(back.begin());
        forward.clear();
    }
    reset_wheel();
    scroll_to = std::pair{target, 0.0f};
    page = target;
}

void DocView::go_to_page(std::size_t target) {
    jump(target);
}

void DocView::step_page(bool forward_dir) {
    const std::size_t b = page;
    std::optional<std::size_t> target;
    if (layout == PageLayout::TwoUp && cover) {
        const std::size_t start = b % 2 == 1 ? b : (b == 0 ? 0 : b - 1);
        if (forward_dir)
            target = b == 0 ? 1 : start + 2;
        else if (start != 0)
            target = start >= 2 ? start - 2 : 0;
    } else if (layout == PageLayout::TwoUp) {
        const std::size_t start = b - b % 2;
        if (forward_dir)
            target = start + 2;
        else if (start != 0)
            target = start - 2;
    } else {
        if (forward_dir)
            target = b + 1;
        else if (b != 0)
            target = b - 1;
    }
    if (!target) return;
    if (forward_dir && *target > last_page()) return;
    jump(*target);
}

bool DocView::view_history(bool forward_dir) {
    auto& from = forward_dir ? forward : back;
    auto& to = forward_dir ? back : forward;
    if (from.empty()) return false;
    const std::size_t entry = from.back();
    from.pop_back();
    to.push_back(page);
    page = std::min(entry, last_page());
    scroll_to = std::pair{page, 0.0f};
    reset_wheel();
    return true;
}

std::string DocView::current_page_label(const std::optional<std::string>& label) const {
    if (label && !label->empty()) return *label;
    return std::to_string(page + 1);
}

bool DocView::go_to_typed(std::string_view text, const std::vector<std::string>& labels) {
    if (page < page_count) {
        const std::optional<std::string> label =
            page < labels.size() ? std::optional{labels[page]} : std::nullopt;
        if (text == current_page_label(label)) return true;
    }
    const std::string_view t = trim(text);
    std::optional<std::size_t> target;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (!labels[i].empty() && ascii_iequal(labels[i], t)) {
            target = i;
            break;
        }
    if (!target) {
        const auto n = parse_unsigned(t);
        if (!n || *n == 0) return false;
        target = static_cast<std::size_t>(*n - 1);
    }
    if (*target >= page_count) return false;
    jump(*target);
    return true;
}

void DocView::go_to_dest(std::size_t target, const DestView& dest, const PageList& list) {
    DestView d = dest;
    // An XYZ destination without left or top keeps the current view's.
    if (d.kind == DestView::Kind::XYZ && (!d.left || !d.top) && !view_rect.is_empty()) {
        const Point probe{view_rect.min.x + 70, view_rect.min.y};
        const LaidOutPage* best = nullptr;
        float best_d = std::numeric_limits<float>::infinity();
        for (const LaidOutPage& lp : page_layout) {
            if (lp.rect.is_empty()) continue;
            const float dist = distance_sq(lp.rect, probe);
            if (dist < best_d || (dist == best_d && best && lp.page < best->page)) {
                best_d = dist;
                best = &lp;
            }
        }
        if (best && best->page < list.size()) {
            const Rect& r = best->rect;
            const Point c{std::clamp(probe.x, r.min.x, r.max.x),
                          std::clamp(probe.y, r.min.y, r.max.y)};
            Point f{(c.x - r.min.x) / std::max(r.width(), 0.001f),
                    (c.y - r.min.y) / std::max(r.height(), 0.001f)};
            f = unturn(f, best->rotation);
            const PageInfo& info = list[best->page];
            // The view point in user space: left and top of the same view.
            const auto user = info.view_to_user(f.x * best->width, f.y * best->height);
            if (!d.left) d.left = static_cast<float>(user[0]);
            if (!d.top) d.top = static_cast<float>(user[1]);
        }
    }
    jump(target);
    dest_target.reset();
    if (target >= list.size()) return;
    const PageInfo& info = list[target];
    const int r = (info.rotation + rotation) % 360;
    auto frac = [](std::optional<float> v) -> std::optional<float> {
        if (!v || !std::isfinite(*v)) return std::nullopt;
        return std::clamp(*v, 0.0f, 1.0f);
    };
    auto fx = [&](float x) { return frac((x - info.x0) / std::max(info.x1 - info.x0, 0.001f)); };
    auto fy = [&](float y) { return frac((info.y1 - y) / std::max(info.y1 - info.y0, 0.001f)); };
    std::optional<float> u, v;
    Point anchor{70, 0};
    switch (d.kind) {
    case DestView::Kind::Fit: fit = Fit::Page; return;
    case DestView::Kind::FitH:
        fit = Fit::Width;
        if (d.top) v = fy(*d.top);
        break;
    case DestView::Kind::FitV:
        fit = Fit::Height;
        if (d.left) u = fx(*d.left);
        break;
    case DestView::Kind::XYZ:
        if (d.zoom && std::isfinite(*d.zoom) && *d.zoom > 0) {
            zoom = clamp_zoom(*d.zoom);
            fit = Fit::None;
            zoom_anchor.reset();
        }
        if (d.left) u = fx(*d.left);
        if (d.top) v = fy(*d.top);
        break;
    case DestView::Kind::FitR: {
        if (!d.rect) return;
        const auto [x0, y0, x1, y1] = *d.rect;
        const auto a = fx(x0), b = fx(x1), c = fy(y0), e = fy(y1);
        if (!a || !b || !c || !e) return;
        float w = std::fabs(x1 - x0), h = std::fabs(y1 - y0);
        if (normal_rotation(info.rotation) == 90 || normal_rotation(info.rotation) == 270)
            std::swap(w, h);
        if (w >= 1 && h >= 1 && area_size.first >= 1 && area_size.second >= 1) {
            zoom = clamp_zoom(std::min(area_size.first / (w * POINTS_PER_PAGE_POINT),
                                       area_size.second / (h * POINTS_PER_PAGE_POINT)));
            fit = Fit::None;
            zoom_anchor.reset();
        }
        u = (*a + *b) / 2;
        v = (*c + *e) / 2;
        anchor = {area_size.first / 2, area_size.second / 2};
        break;
    }
    case DestView::Kind::Other: return;
    }
    if (!u && !v) return;
    // Turn the fractions; a missing one stays missing on the axis it moves to.
    const Point t = turn({u.value_or(0), v.value_or(0)}, r);
    std::optional<float> tu, tv;
    const bool swapped = normal_rotation(r) == 90 || normal_rotation(r) == 270;
    const bool has_u = swapped ? v.has_value() : u.has_value();
    const bool has_v = swapped ? u.has_value() : v.has_value();
    if (has_u) tu = t.x;
    if (has_v) tv = t.y;
    dest_target = DestTarget{tu, tv, target, anchor};
}

void DocView::click_page(std::size_t clicked, ClickModifiers modifiers, bool keep_current) {
    if (clicked >= page_count) return;
    if (modifiers.shift) {
        const std::size_t anchor = selection_anchor.value_or(page);
        selected_pages.clear();
        for (std::size_t p = std::min(anchor, clicked); p <= std::max(anchor, clicked); ++p)
            selected_pages.insert(p);
        return;
    }
    if (modifiers.command) {
        if (keep_current && selected_pages.empty() && page != clicked) selected_pages.insert(page);
        if (!selected_pages.erase(clicked)) selected_pages.insert(clicked);
        selection_anchor = clicked;
        return;
    }
    selected_pages = {clicked};
    selection_anchor = clicked;
}

void DocView::select_pages(const std::vector<std::size_t>& list) {
    selected_pages.clear();
    for (std::size_t p : list)
        if (p < page_count) selected_pages.insert(p);
    if (!selected_pages.empty()) page = *selected_pages.begin();
}

void DocView::open_organize() {
    organize = true;
    if (!selected_pages.empty() && !selected_pages.contains(page)) {
        selected_pages.clear();
        if (page < page_count) selection_anchor = page;
    }
    organize_focus = page;
}

} // namespace quillery::canvas
