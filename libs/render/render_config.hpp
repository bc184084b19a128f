// The display settings of one document's renders, the interpreter settings
// they make (with Japanese fonts substituted for non-embedded Japanese fonts),
// and the error of opening a document's bytes for rendering.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cos/error.hpp"
#include "fonts/dorix.hpp"
#include "interpreter/settings.hpp"
#include "render/reading_colors.hpp"

namespace quillery::render {

class OpenError {
public:
    struct Unreadable {
        std::string detail;
    };
    struct NeedsPassword {};
    struct WrongPassword {};
    struct Other {
        std::string text;
    };
    using Value = std::variant<Unreadable, NeedsPassword, WrongPassword, Other>;

    OpenError(Value value)
        : value_(std::move(value)) {}
    // The object reader's refusal, by kind.
    static OpenError from(const cos::CosError& error);

    const Value& value() const { return value_; }
    std::string text() const;

private:
    Value value_;
};

using Rgba8 = std::array<std::uint8_t, 4>;

// Copies share the password and the layer list.
struct RenderConfig {
    std::shared_ptr<const std::string> password; // null: the empty password
    interpreter::LayerStates layers = std::make_shared<const std::vector<graphics::LayerState>>();
    ReadingColors reading;
    std::optional<Rgba8> paper; // raster background while reading colours are off
    bool hide_comments = false;
    bool exact_scale = false; // a whole-page scale past the limits fails instead of shrinking
    bool transparent = false; // the background stays (0, 0, 0, 0)

    // The page interpreter's settings for this configuration.
    interpreter::InterpreterSettings settings() const;
};

// The face style chosen for a non-embedded Japanese font.
struct JapaneseStyle {
    bool mincho = false;
    bool bold = false; // Gothic only
    bool operator==(const JapaneseStyle&) const = default;
};

// The style for a query about a non-embedded Adobe-Japan1 font; nothing for
// standard fonts and other collections (the default resolver answers them).
std::optional<JapaneseStyle> japanese_style(const graphics::FontQuery& query);

// A font resolver that answers queries for non-embedded Adobe-Japan1 fonts
// with a Japanese face of the catalogue (`sources`, asked on the first such
// query) and hands every other query, and any it cannot answer, to
// `fallback`.
graphics::SharedFontResolver japanese_font_resolver(graphics::SharedFontResolver fallback,
                                                    std::function<fonts::FaceSources()> sources);

} // namespace quillery::render
