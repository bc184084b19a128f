// Inside the font service: what a DrawFont holds beyond its public fields, the
// faces shared between the fonts of one cache, and the loaders of each kind of
// font. Not for other components.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "fonts/pdf.hpp"
#include "graphics/draw_font.hpp"
#include "graphics/draw_font_face.hpp"

namespace quillery::graphics {

// One W2 entry in glyph units: vertical displacement and position vector.
struct W2Metrics {
    double w1y = 0;
    double vx = 0;
    double vy = 0;
    bool operator==(const W2Metrics&) const = default;
};

struct DrawFont::Data {
    SharedFace face;

    // Simple outline fonts: the glyph of each code, and the program's advances
    // (text space at size 1) where the dictionary has no Widths.
    std::array<std::uint32_t, 256> glyphs{};
    bool program_widths = false;
    std::array<double, 256> advances{};

    // Composite fonts: how a CID finds its glyph.
    enum class CidMapping : std::uint8_t {
        Identity, // the CID is the glyph id (or a CID-keyed program loads by CID)
        Table,    // cid_to_gid
        Unicode,  // a substitute face: the code's text through its Unicode map
    };
    CidMapping cid_mapping = CidMapping::Identity;
    std::vector<std::uint32_t> cid_to_gid;

    // Vertical metrics of composite fonts, glyph units.
    double dw2_vy = 880;
    double dw2_w1 = -1000;
    std::unordered_map<std::uint32_t, W2Metrics> w2;
    fonts::Spans<W2Metrics> w2_ranges;

    // Type 3 fonts: the procedure of each code (null: none).
    std::array<std::shared_ptr<const Type3Procedure>, 256> procedures{};
};

// At most this many fonts are kept per document; later ones are loaded each
// time they are used (real documents use a few hundred at most).
inline constexpr std::size_t MAX_CACHED_FONTS = 4096;

// At most this many faces from resolvers are shared by one cache (the
// standard 14 and a few fallback faces in practice).
inline constexpr std::size_t MAX_SHARED_FACES = 64;

// Faces opened from resolver answers, shared by the fonts that use the same
// program (same bytes at the same address, same face index).
class FaceCache {
public:
    GraphicsResult<SharedFace> open(const FontProgramData& data);

private:
    using Key = std::tuple<const std::uint8_t*, std::size_t, std::uint32_t>;
    std::mutex mutex_;
    std::map<Key, SharedFace> faces_;
};

// What a load needs besides the font dictionary.
struct LoadContext {
    const cos::Document& doc;
    const FontResolver& font_resolver;
    const CMapResolver& cmap_resolver;
    FaceCache* faces = nullptr; // may be null: faces are then not shared
};

struct DrawFontBuilder {
    static GraphicsResult<SharedDrawFont> simple(const LoadContext& ctx, const cos::Dict& font,
                                                 FontKind kind);
    static GraphicsResult<SharedDrawFont> composite(const LoadContext& ctx, const cos::Dict& font);
    static GraphicsResult<SharedDrawFont> type3(const LoadContext& ctx, const cos::Dict& font);
    static GraphicsResult<SharedDrawFont> standard(const LoadContext& ctx, fonts::Std14 font);
};

// The embedded program of a font descriptor (FontFile, FontFile2, FontFile3),
// opened; nothing when there is none or none that FreeType reads.
std::optional<SharedFace> embedded_face(const cos::Document& doc, const cos::Dict& descriptor);

// The query for a font that has no usable embedded program.
FontQuery query_for(const cos::Document& doc, const cos::Dict& font,
                    const std::optional<cos::Dict>& descriptor, const fonts::Metrics& metrics,
                    bool composite);

// A face from the resolver for the query, shared through the cache when there is one.
GraphicsResult<SharedFace> resolved_face(const LoadContext& ctx, const FontQuery& query);

} // namespace quillery::graphics
