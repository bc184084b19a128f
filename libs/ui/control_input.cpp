#include "ui/control_input.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

namespace quillery::ui::control {

std::optional<Batch> take_batch(Shared& shared, bool* more) {
    std::lock_guard lock(shared.mutex);
    if (more) *more = false;
    if (shared.queue.empty()) return std::nullopt;
    Batch b = std::move(shared.queue.front());
    shared.queue.pop_front();
    if (more) *more = !shared.queue.empty();
    return b;
}

void frame_done(Shared& shared, a11y::Tree tree) {
    std::lock_guard lock(shared.mutex);
    ++shared.passes;
    shared.tree = std::move(tree);
}

std::string json_quoted(std::string_view text) {
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::int32_t i = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        c = u_tolower(c);
        std::uint8_t buf[4];
        std::int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, 4, c, err);
        (void)err; // four bytes always hold one code point
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

Checked only_params(const Json& params, std::string_view method,
                    std::initializer_list<std::string_view> allowed) {
    if (allowed.size() == 0 && params.is_null()) return {};
    if (!params.is_object()) return std::unexpected(std::string(method) + ": params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it) { // keys in ascending order
        bool ok = false;
        for (auto a : allowed) ok = ok || a == it.key();
        if (!ok) return std::unexpected(std::string(method) + ": unknown parameter " + json_quoted(it.key()));
    }
    return {};
}

std::expected<Region, std::string> rect_param(const Json& value) {
    const std::string error = "region must be [x0, y0, x1, y1] in points";
    if (!value.is_array()) return std::unexpected(error);
    std::vector<float> v;
    for (const auto& e : value)
        if (e.is_number()) v.push_back(e.get<float>());
    if (v.size() != 4 || !(v[0] < v[2]) || !(v[1] < v[3])) return std::unexpected(error);
    return Region{v[0], v[1], v[2], v[3]};
}

std::expected<PointerButton, std::string> pointer_button(const Json& params, std::string_view method) {
    if (!params.is_object()) return PointerButton::Primary;
    auto it = params.find("button");
    if (it == params.end() || !it->is_string()) return PointerButton::Primary;
    const auto& name = it->get_ref<const std::string&>();
    if (name == "left" || name == "primary") return PointerButton::Primary;
    if (name == "right" || name == "secondary") return PointerButton::Secondary;
    if (name == "middle") return PointerButton::Middle;
    return std::unexpected(std::string(method) + ": unknown button " + json_quoted(name) +
                           " (primary, secondary, middle)");
}

std::expected<Modifiers, std::string> modifiers(const Json* value) {
    Modifiers m;
    if (!value || !value->is_array()) return m;
    for (const auto& e : *value) {
        const std::string name = e.is_string() ? e.get<std::string>() : std::string();
        if (name == "cmd" || name == "command")
            m.command = m.mac_cmd = true;
        else if (name == "mac_cmd")
            m.mac_cmd = true;
        else if (name == "ctrl" || name == "control")
            m.ctrl = true;
        else if (name == "alt" || name == "option")
            m.alt = true;
        else if (name == "shift")
            m.shift = true;
        else
            return std::unexpected("ui.key: unknown modifier " + json_quoted(name) +
                                   " (command, shift, alt, ctrl)");
    }
    return m;
}

std::optional<a11y::NodeId> widget_id(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view s = value.get_ref<const std::string&>();
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

} // namespace quillery::ui::control
