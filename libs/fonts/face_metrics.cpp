#include "fonts/face_metrics.hpp"

namespace quillery::fonts {
namespace {

std::optional<std::int16_t> i16(base::ByteSpan d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) return std::nullopt;
    return static_cast<std::int16_t>(d[at] << 8 | d[at + 1]);
}

std::optional<std::uint16_t> u16(base::ByteSpan d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

} // namespace

FaceMetrics face_metrics(const OpenTypeFace& face) {
    FaceMetrics m;
    m.units_per_em = face.units_per_em();
    m.glyph_count = face.glyph_count();

    if (const auto post = face.table("post"); post && post->size() >= 8) {
        const std::int32_t fixed = static_cast<std::int32_t>(
            std::uint32_t((*post)[4]) << 24 | std::uint32_t((*post)[5]) << 16 |
            std::uint32_t((*post)[6]) << 8 | std::uint32_t((*post)[7]));
        m.italic_angle = fixed / 65536.0;
    }

    const auto os2 = face.table("OS/2");
    // sTypoAscender and sTypoDescender sit at 68 and 70, fsSelection at 62.
    const auto typo_ascent = os2 && os2->size() >= 78 ? i16(*os2, 68) : std::nullopt;
    const auto typo_descent = os2 && os2->size() >= 78 ? i16(*os2, 70) : std::nullopt;
    const bool use_typo = os2 && os2->size() >= 78 && (*u16(*os2, 62) & 0x0080) != 0;
    std::optional<std::int16_t> ascent, descent;
    if (const auto hhea = face.table("hhea"); hhea && hhea->size() >= 36) {
        ascent = i16(*hhea, 4);
        descent = i16(*hhea, 6);
        if (*ascent == 0 && *descent == 0) ascent = descent = std::nullopt;
    }
    if ((use_typo || !ascent) && typo_ascent) {
        ascent = typo_ascent;
        descent = typo_descent;
    }
    m.ascent = ascent.value_or(0);
    m.descent = descent.value_or(0);

    // sCapHeight at 88 exists from OS/2 version 2 on.
    if (os2 && os2->size() >= 90 && u16(*os2, 0).value_or(0) >= 2)
        if (const auto cap = i16(*os2, 88); cap && *cap > 0) m.cap_height = cap;

    if (const auto head = face.table("head"); head && head->size() >= 54) {
        const std::array<std::int16_t, 4> box{*i16(*head, 36), *i16(*head, 38), *i16(*head, 40),
                                              *i16(*head, 42)};
        if (box[0] < box[2] && box[1] < box[3]) m.bbox = box;
    }
    return m;
}

} // namespace quillery::fonts
