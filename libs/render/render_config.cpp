#include "render/render_config.hpp"

#include <algorithm>
#include <mutex>

#include "fonts/dorix.hpp"

namespace quillery::render {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view p) { return text.find(p) != std::string::npos; });
}

// The face's bytes as a program the interpreter can load (the bytes live as
// long as the process); nothing when its file is not available.
std::optional<graphics::FontProgramData> program_of(const fonts::DorixFont* face) {
    if (!face) return std::nullopt;
    auto bytes = face->data();
    if (!bytes) return std::nullopt;
    return graphics::FontProgramData::permanent(*bytes, 0);
}

const fonts::DorixFont* find_face(const fonts::FaceList& faces, std::string_view family,
                                  std::string_view style) {
    for (const fonts::DorixFont* f : faces)
        if (f->family == family && f->style == style) return f;
    return nullptr;
}

} // namespace

OpenError OpenError::from(const cos::CosError& error) {
    using Kind = cos::CosError::Kind;
    switch (error.kind()) {
    case Kind::PasswordRequired: return OpenError(NeedsPassword{});
    case Kind::WrongPassword: return OpenError(WrongPassword{});
    case Kind::NotPdf:
    case Kind::Syntax:
    case Kind::Missing:
    case Kind::NotDictionary:
    case Kind::Decode:
    case Kind::FastWebView: return OpenError(Unreadable{error.text()});
    default: return OpenError(Other{error.text()});
    }
}

std::string OpenError::text() const {
    struct Visit {
        std::string operator()(const Unreadable& u) const {
            return "the file is not a readable PDF: " + u.detail;
        }
        std::string operator()(const NeedsPassword&) const {
            return "the document is protected by a password";
        }
        std::string operator()(const WrongPassword&) const { return "the password is incorrect"; }
        std::string operator()(const Other& o) const { return o.text; }
    };
    return std::visit(Visit{}, value_);
}

std::optional<JapaneseStyle> japanese_style(const graphics::FontQuery& query) {
    if (query.kind == graphics::FontQuery::Kind::Standard) return std::nullopt;
    if (!query.collection || query.collection->registry != "Adobe" ||
        query.collection->ordering != "Japan1")
        return std::nullopt;
    const std::string name = lower_ascii(query.name);
    const bool bold = query.weight >= 600 || query.bold;
    if (contains_any(name, {"min"})) return JapaneseStyle{true, false};
    if (contains_any(name, {"goth", "kakugo", "kozgo", "kaku"})) return JapaneseStyle{false, bold};
    if (contains_any(name, {"maru"}) || !query.serif) return JapaneseStyle{false, bold};
    return JapaneseStyle{true, false};
}

graphics::SharedFontResolver japanese_font_resolver(graphics::SharedFontResolver fallback,
                                                    std::function<fonts::FaceSources()> sources) {
    // The catalogue is read on the first Japanese query only: most documents
    // never ask, and the installed packs are large.
    struct Faces {
        std::once_flag once;
        fonts::FaceList ui;
        const fonts::DorixFont* document = nullptr;
    };
    auto faces = std::make_shared<Faces>();
    return std::make_shared<const graphics::FontResolver>(
        [fallback = std::move(fallback), sources = std::move(sources),
         faces](const graphics::FontQuery& query) -> std::optional<graphics::FontProgramData> {
            const auto ask_fallback = [&]() -> std::optional<graphics::FontProgramData> {
                if (fallback && *fallback) return (*fallback)(query);
                return std::nullopt;
            };
            const auto style = japanese_style(query);
            if (!style) return ask_fallback();
            std::call_once(faces->once, [&] {
                const fonts::FaceSources s = sources();
                faces->ui = fonts::ui_japanese_fonts(s);
                faces->document = fonts::document_japanese_font(s);
            });
            const fonts::DorixFont* face = nullptr;
            if (style->mincho) {
                face = find_face(faces->ui, "BIZ UDMincho", "Regular");
                if (!face) face = faces->document;
            } else {
                face = find_face(faces->ui, "BIZ UDPGothic", style->bold ? "Bold" : "Regular");
                if (!face && !faces->ui.empty()) face = faces->ui.front();
            }
            // A face whose file is not installed cannot serve: the default
            // resolver draws the text instead of leaving it out.
            if (auto program = program_of(face)) return program;
            return ask_fallback();
        });
}

interpreter::InterpreterSettings RenderConfig::settings() const {
    interpreter::InterpreterSettings s;
    s.font_resolver =
        japanese_font_resolver(s.font_resolver, [] { return fonts::FaceSources::process(); });
    s.layer_states = layers;
    s.hide_comments = hide_comments;
    return s;
}

} // namespace quillery::render
