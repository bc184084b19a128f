#include "render/reading_colors.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace quillery::render {

namespace {

using Json = nlohmann::json;

struct NamedMode {
    std::string_view name;
    Rgb8 text;
    Rgb8 background;
};

constexpr NamedMode NAMED_MODES[] = {
    {"black-on-white", {0, 0, 0}, {255, 255, 255}},
    {"white-on-black", {255, 255, 255}, {0, 0, 0}},
    {"yellow-on-black", {255, 255, 0}, {0, 0, 0}},
    {"green-on-black", {0, 255, 0}, {0, 0, 0}},
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- JSON reading ----

std::string describe(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Json::value_t::string: return "string " + quoted_text(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
    }
}

std::string invalid_type(const Json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::expected<bool, std::string> read_bool(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

std::expected<Rgb8, std::string> read_rgb(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "an array of length 3"));
    if (v.size() != 3)
        return std::unexpected(
            fmt::format("invalid length {}, expected an array of length 3", v.size()));
    Rgb8 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& c = v[i];
        if (c.is_number_unsigned() && c.get<std::uint64_t>() <= 255) {
            out[i] = static_cast<std::uint8_t>(c.get<std::uint64_t>());
        } else if (c.is_number_integer()) {
            return std::unexpected(
                fmt::format("invalid value: integer `{}`, expected u8", c.get<std::int64_t>()));
        } else {
            return std::unexpected(invalid_type(c, "u8"));
        }
    }
    return out;
}

std::expected<ReadingParams, std::string> read_params(const Json& v) {
    ReadingParams p;
    if (v.is_array()) {
        if (v.size() != 4)
            return std::unexpected(fmt::format(
                "invalid length {}, expected struct ReadingParams with 4 elements", v.size()));
        auto text = read_rgb(v[0]);
        if (!text) return std::unexpected(text.error());
        auto background = read_rgb(v[1]);
        if (!background) return std::unexpected(background.error());
        auto only_black = read_bool(v[2]);
        if (!only_black) return std::unexpected(only_black.error());
        auto line_art = read_bool(v[3]);
        if (!line_art) return std::unexpected(line_art.error());
        return ReadingParams{*only_black, *line_art, *text, *background};
    }
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct ReadingParams"));
    // Fields in the written (sorted) order; unknown keys are ignored.
    for (std::string_view key : {"background", "line_art", "only_black", "text"})
        if (!v.contains(key)) return std::unexpected(fmt::format("missing field `{}`", key));
    auto background = read_rgb(v.at("background"));
    if (!background) return std::unexpected(background.error());
    auto line_art = read_bool(v.at("line_art"));
    if (!line_art) return std::unexpected(line_art.error());
    auto only_black = read_bool(v.at("only_black"));
    if (!only_black) return std::unexpected(only_black.error());
    auto text = read_rgb(v.at("text"));
    if (!text) return std::unexpected(text.error());
    p.background = *background;
    p.line_art = *line_art;
    p.only_black = *only_black;
    p.text = *text;
    return p;
}

std::expected<ReadingColors, std::string> read_optional_params(const Json& v) {
    if (v.is_null()) return ReadingColors{};
    auto p = read_params(v);
    if (!p) return std::unexpected(p.error());
    return ReadingColors{*p};
}

} // namespace

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f)
                out += fmt::format("\\u{{{:x}}}", c);
            else
                out += ch;
        }
    }
    out += '"';
    return out;
}

std::expected<Rgb8, std::string> parse_hex(std::string_view field, std::string_view value) {
    const auto fail = [&] {
        return std::unexpected(
            fmt::format("invalid {} colour {}; expected #rrggbb (six hex digits, e.g. #00ff00)",
                        field, quoted_text(value)));
    };
    if (value.size() != 7 || value[0] != '#') return fail();
    Rgb8 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_value(value[1 + 2 * i]);
        const int lo = hex_value(value[2 + 2 * i]);
        if (hi < 0 || lo < 0) return fail();
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::expected<ReadingColors, std::string>
ReadingColors::parse(std::string_view mode, std::optional<std::string_view> text,
                     std::optional<std::string_view> background, std::optional<bool> only_black,
                     std::optional<bool> line_art) {
    if (mode == "off") return ReadingColors{};
    ReadingParams p;
    p.only_black = only_black.value_or(false);
    p.line_art = line_art.value_or(true);
    if (mode == "custom") {
        if (!text && !background)
            return std::unexpected(std::string("custom needs text and background as #rrggbb"));
        if (!background) return std::unexpected(std::string("custom needs background as #rrggbb"));
        if (!text) return std::unexpected(std::string("custom needs text as #rrggbb"));
        auto t = parse_hex("text", *text);
        if (!t) return std::unexpected(t.error());
        auto b = parse_hex("background", *background);
        if (!b) return std::unexpected(b.error());
        p.text = *t;
        p.background = *b;
        return ReadingColors{p};
    }
    for (const NamedMode& m : NAMED_MODES) {
        if (m.name != mode) continue;
        p.text = m.text;
        p.background = m.background;
        return ReadingColors{p};
    }
    return std::unexpected(fmt::format("unknown mode {}; expected one of: off, black-on-white, "
                                       "white-on-black, yellow-on-black, green-on-black, custom",
                                       quoted_text(mode)));
}

std::string to_json(const ReadingColors& colors) {
    Json out = Json::object();
    if (!colors.params) {
        out["params"] = nullptr;
    } else {
        const ReadingParams& p = *colors.params;
        // nlohmann's object keeps its keys sorted, which is the written order.
        out["params"] = {{"background", p.background},
                         {"line_art", p.line_art},
                         {"only_black", p.only_black},
                         {"text", p.text}};
    }
    return out.dump();
}

std::expected<ReadingColors, std::string> reading_colors_from_json(std::string_view json) {
    // The parser keeps the last of repeated keys silently; a callback sees
    // every key as it is read, so repeats are caught here.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> repeated;
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty()) open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.empty() && parsed.is_string() &&
                !open_objects.back().insert(parsed.get<std::string>()).second && !repeated)
                repeated = parsed.get<std::string>();
            break;
        default: break;
        }
        return true;
    };
    const Json v = Json::parse(json.begin(), json.end(), watch, /*allow_exceptions=*/false);
    if (v.is_discarded()) return std::unexpected(std::string("the reading colours are not JSON"));
    if (repeated) return std::unexpected(fmt::format("duplicate field `{}`", *repeated));

    if (v.is_array()) {
        if (v.size() != 1)
            return std::unexpected(fmt::format(
                "invalid length {}, expected struct ReadingColors with 1 element", v.size()));
        return read_optional_params(v[0]);
    }
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct ReadingColors"));
    if (!v.contains("params")) return ReadingColors{};
    return read_optional_params(v.at("params"));
}

} // namespace quillery::render
