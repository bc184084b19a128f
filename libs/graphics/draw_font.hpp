// Fonts as the content interpreter draws them: a Font resource resolved once
// per document into an immutable DrawFont shared by reference count; shown
// strings split into character codes; for each code its glyph (an outline in
// glyph space, a Type 3 glyph procedure, or nothing), its widths and vertical
// metrics, and where it lands in text space.
//
//   FontCache& cache = ...;                       // one per document
//   FontResolvers resolvers{settings.font_resolver, settings.cmap_resolver};
//   auto font = cache.resolve(doc, *font_entry, resolvers);
//   if (!font) ... the state keeps no font ...
//   for (const ShownCode& c : (*font)->codes(shown)) {
//       const Glyph glyph = (*font)->glyph(c.code);
//       const GlyphPlacement at = (*font)->place(c, text_params);
//       // glyph transform = at.glyph_to_text, then Tm, then the CTM
//       // Tm = translate(at.tx, at.ty) × Tm
//   }
//
// Glyph space of outline fonts is 1000 units per em whatever the program's own
// unit: outlines are scaled to it, and the font matrix is always
// [0.001 0 0 0.001 0 0]. Type 3 fonts keep their FontMatrix.
//
// Font programs are read with FreeType. A FreeType face is not thread-safe:
// each face lives behind its own mutex, and outlines are decomposed under it.
// Everything else of a DrawFont is plain data, read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "content/matrix.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"
#include "fonts/pdf.hpp"
#include "fonts/std14.hpp"
#include "graphics/error.hpp"
#include "graphics/path.hpp"

namespace quillery::graphics {

// ---- Resolver callbacks (the interpreter settings carry them) ----

// A character collection of a composite font (CIDSystemInfo).
struct CidCollection {
    std::string registry; // "Adobe"
    std::string ordering; // "Japan1"

    bool operator==(const CidCollection&) const = default;
};

// What a font resolver is asked for.
struct FontQuery {
    enum class Kind : std::uint8_t {
        Standard, // one of the standard 14 fonts
        Fallback, // a font without an embedded program (or with one that cannot be read)
    };
    Kind kind = Kind::Standard;

    // Standard: which one.
    fonts::Std14 standard = fonts::Std14::Helvetica;

    // Fallback: the font as its dictionary describes it.
    std::string name;    // BaseFont without a subset tag ("MS-Mincho"); may be empty
    double weight = 400; // FontWeight; 700 when only the flags or the name say bold
    bool fixed_pitch = false;
    bool serif = false;
    bool bold = false;
    bool italic = false;
    bool symbolic = false;
    std::optional<CidCollection> collection; // composite fonts that declare one

    bool operator==(const FontQuery&) const = default;

    static FontQuery standard_font(fonts::Std14 font);
};

// A font program found by a resolver: bytes that stay valid while `owner`
// lives (no owner: the bytes live until the process ends), and the face index
// in a collection.
struct FontProgramData {
    base::ByteSpan bytes;
    std::shared_ptr<const void> owner;
    std::uint32_t face_index = 0;

    // Shares the buffer (no copy).
    static FontProgramData shared(base::SharedBuffer buffer, std::uint32_t face_index = 0);
    // Bytes that live as long as the process (the fonts component's FontFile).
    static FontProgramData permanent(base::ByteSpan bytes, std::uint32_t face_index = 0);
};

// Font query → program, or nothing. Called from any thread.
using FontResolver = std::function<std::optional<FontProgramData>(const FontQuery&)>;
using SharedFontResolver = std::shared_ptr<const FontResolver>;
// Predefined CMap name ("90ms-RKSJ-H") → the CMap file's bytes, or nothing.
// Called from any thread. Identity-H and Identity-V never reach it.
using CMapResolver = std::function<std::optional<base::SharedBuffer>(std::string_view name)>;
using SharedCMapResolver = std::shared_ptr<const CMapResolver>;

// The built-in faces: the URW base-35 programs of the standard 14 fonts; a
// fallback query gets the Courier-like face when fixed-pitch, else the
// Times-like face when serif, else the Helvetica-like face, in the regular,
// bold, italic or bold-italic style by the flags. Face index 0. Nothing when
// the face's file is not installed.
SharedFontResolver default_font_resolver();
// The standard font whose face the default resolver gives for a fallback query.
fonts::Std14 fallback_standard_font(const FontQuery& query);
// The predefined CMaps of poppler-data (/usr/share/poppler/cMap/<collection>/<name>).
SharedCMapResolver default_cmap_resolver();

// The resolvers a font is loaded with; a null member means the default.
struct FontResolvers {
    SharedFontResolver font;
    SharedCMapResolver cmap;
};

// ---- Glyphs ----

// A glyph outline in glyph space (the interpreter's path type): every contour
// starts with a Move and ends with a Close; filled with the non-zero rule.
using OutlinePath = Path;
using SharedOutline = std::shared_ptr<const OutlinePath>;

// Equal for fonts (outline programs) that give equal outlines for equal glyph ids.
using FontIdentity = std::array<std::uint8_t, 16>;

// A Type 3 glyph: the procedure to run, in glyph space mapped through the font matrix.
struct Type3Procedure {
    cos::SharedObject stream; // the CharProcs entry, a stream
    // The font's Resources, shared by all its procedures; null: the procedure
    // uses the resources in force where the text is shown.
    std::shared_ptr<const cos::Dict> resources;
    content::Matrix font_matrix;
};

// Type 3 glyph procedures inside Type 3 glyph procedures are drawn down to this
// nesting level; deeper ones draw nothing (the interpreter counts the levels).
inline constexpr unsigned MAX_TYPE3_NESTING = 16;

// Whether a decoded Type 3 glyph procedure draws in its own colours: its first
// d0 or d1 operator is d0. False for d1 first or neither (a shape filled with
// the text's paint).
bool type3_uses_own_colours(base::ByteSpan decoded_procedure);

class FontFace; // a FreeType face behind its mutex (draw_font_face.hpp)

// One glyph of a font, cheap to copy.
class Glyph {
public:
    enum class Kind : std::uint8_t {
        None,    // nothing to draw (a Type 3 code without procedure); still advances
        Outline, // an outline of a font program
        Type3,   // a Type 3 glyph procedure
    };

    Glyph() = default;
    static Glyph outline_glyph(std::shared_ptr<FontFace> face, std::uint32_t glyph_id);
    static Glyph type3_glyph(std::shared_ptr<const Type3Procedure> procedure, std::uint32_t code,
                             const FontIdentity& identity);

    Kind kind() const { return kind_; }
    // Outline: the glyph index in the font program (a CID for CID-keyed CFF
    // programs); Type 3: the character code.
    std::uint32_t id() const { return id_; }
    const FontIdentity& font_identity() const { return identity_; }

    // Outline: the outline in glyph space (1000 units per em), empty for a
    // glyph without contours (a space) or one the program cannot give. Other
    // kinds: an empty path.
    SharedOutline outline() const;
    // Type 3: the procedure; others: nullptr.
    const Type3Procedure* type3() const { return type3_.get(); }

    // The 128-bit outline cache key: SipHash-1-3 (zero keys) of the id as a
    // 32-bit little-endian integer followed by the font identity.
    std::array<std::uint8_t, 16> cache_key() const;

private:
    Kind kind_ = Kind::None;
    std::uint32_t id_ = 0;
    FontIdentity identity_{};
    std::shared_ptr<FontFace> face_;
    std::shared_ptr<const Type3Procedure> type3_;
};

// ---- Fonts ----

// One character code of a shown string.
struct ShownCode {
    std::uint32_t code = 0;
    std::uint8_t length = 1; // bytes
    // The single-byte code 32: word spacing applies to it.
    bool word_space = false;

    bool operator==(const ShownCode&) const = default;
};

// Vertical metrics of a code in text space at font size 1 (W2 / DW2 ÷ 1000).
struct VerticalMetrics {
    double w1y = -1;  // vertical displacement (DW2 default −1000)
    double vx = 0.25; // position vector: half the horizontal width by default
    double vy = 0.88; // DW2 default 880

    bool operator==(const VerticalMetrics&) const = default;
};

// The text state that places glyphs (Tfs, Tc, Tw, Tz, Ts).
struct TextParams {
    double size = 1;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scaling = 100; // percent
    double rise = 0;
};

// Where one code lands and how far it moves the text matrix.
struct GlyphPlacement {
    // Glyph space → text space (the font matrix, size, horizontal scaling,
    // rise and, in vertical writing, the position vector). The glyph transform
    // to user space is this, then the text matrix.
    content::Matrix glyph_to_text;
    // The displacement after the glyph: text matrix = translate(tx, ty) × text matrix.
    double tx = 0;
    double ty = 0;
};

enum class FontKind : std::uint8_t { Type1, TrueType, Type3, Type0 };

class DrawFont {
public:
    DrawFont();
    ~DrawFont();
    DrawFont(const DrawFont&) = delete;
    DrawFont& operator=(const DrawFont&) = delete;

    FontKind kind() const { return kind_; }
    bool composite() const { return kind_ == FontKind::Type0; }
    // Vertical writing: a composite font whose CMap has WMode 1.
    bool vertical() const { return vertical_; }
    // Glyph space → text space at size 1.
    const content::Matrix& font_matrix() const { return font_matrix_; }
    const FontIdentity& identity() const { return identity_; }
    // BaseFont as written (subset tag included).
    const std::string& name() const { return metrics_.name; }
    // Drawn with a face from the font resolver, not an embedded program.
    bool substituted() const { return substituted_; }
    // Widths, code space, text map and descriptor values (fonts component).
    const fonts::Metrics& metrics() const { return metrics_; }

    // The codes of a shown string, in order; a trailing partial code is taken
    // as the bytes that are left.
    std::vector<ShownCode> codes(base::ByteSpan shown) const;
    std::vector<ShownCode> codes(std::string_view shown) const {
        return codes(base::as_span(shown));
    }
    // The glyph of a code.
    Glyph glyph(std::uint32_t code) const;
    // The horizontal displacement w0 in text space at size 1 (Widths, W and DW,
    // or the program's advance where the dictionary gives none).
    double width(std::uint32_t code) const;
    // W2 / DW2 of composite fonts; the defaults for all others.
    VerticalMetrics vertical_metrics(std::uint32_t code) const;
    // The text (UTF-8) a code stands for: ToUnicode, encoding, collection.
    std::optional<std::string> text(std::uint32_t code) const;
    // Placement of one code: horizontal tx = (w0 × Tfs + Tc + Tw) × Tz / 100;
    // vertical ty = w1y × Tfs + Tc + Tw; Tw only for word_space codes.
    GlyphPlacement place(const ShownCode& code, const TextParams& params) const;

    // The font service's own tables (draw_font_data.hpp).
    struct Data;

private:
    friend struct DrawFontBuilder;

    FontKind kind_ = FontKind::Type1;
    bool vertical_ = false;
    bool substituted_ = false;
    content::Matrix font_matrix_{0.001, 0, 0, 0.001, 0, 0};
    FontIdentity identity_{};
    fonts::Metrics metrics_;
    std::unique_ptr<const Data> data_;
};

using SharedDrawFont = std::shared_ptr<const DrawFont>;

// Loads a font dictionary (Type1, MMType1, TrueType, Type3, Type0). Fails when
// it is not a font this system can draw: no usable program, embedded or from
// the resolver, or a Type 3 font without CharProcs.
GraphicsResult<SharedDrawFont> load_font(const cos::Document& doc, const cos::Dict& font,
                                         const FontResolvers& resolvers);
// A standard 14 font with its built-in encoding (StandardEncoding for the
// Latin fonts), as Tj shows text without Tf.
GraphicsResult<SharedDrawFont> standard_font(fonts::Std14 font, const FontResolvers& resolvers);

// The fonts of one document, shared by every thread that draws it: each font
// object is loaded once (failures too) and handed out by reference count.
// Faces that resolvers return are shared between the fonts that use them.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font of a Font resource entry as written: a reference (cached by
    // object number and generation) or a direct dictionary (loaded each time).
    GraphicsResult<SharedDrawFont> resolve(const cos::Document& doc, const cos::Object& entry,
                                           const FontResolvers& resolvers);
    // A standard 14 font, cached.
    GraphicsResult<SharedDrawFont> standard(fonts::Std14 font, const FontResolvers& resolvers);

    // Fonts held now (failures included).
    std::size_t size() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quillery::graphics
