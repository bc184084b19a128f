// Latin classes and Arabic calligraphic styles of font families, and the
// normalised family names every family lookup of the pickers goes through.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/scripts.hpp"

namespace quillery::fonts {

// The order is the order of the Latin groups in the pickers.
enum class LatinClass : std::uint8_t { Serif, SansSerif, Monospace, Script, Display };
inline constexpr std::size_t LATIN_CLASS_COUNT = 5;

// The order is the order of the Arabic groups in the pickers.
enum class ArabicStyle : std::uint8_t {
    Naskh,
    Kufi,
    Thuluth,
    Diwani,
    Ruqah,
    Nastaliq,
    Maghribi,
    ModernDisplay,
    Other
};
inline constexpr std::size_t ARABIC_STYLE_COUNT = 9;

std::string_view latin_class_name_en(LatinClass c);
std::string_view latin_class_name_ar(LatinClass c);
std::string_view arabic_style_name_en(ArabicStyle s);
std::string_view arabic_style_name_ar(ArabicStyle s);

// Letters and digits of any script, each lowercased by the full Unicode
// mapping; everything else dropped. "Noto Sans Arabic" gives notosansarabic.
std::string normalize_name(std::string_view name);

// Family names and keywords with their classes; keys and keywords are held in
// normalised form.
struct StyleTable {
    std::vector<std::pair<std::string, ArabicStyle>> arabic_keywords; // priority order
    std::vector<std::pair<std::string, LatinClass>> latin_keywords;   // priority order
    std::map<std::string, ArabicStyle> arabic_families;               // family-name prefixes
    std::map<std::string, LatinClass> latin_families;                 // family-name prefixes

    // The class or style of the longest family-name prefix matching the
    // normalised name; nothing for a name that normalises to nothing.
    std::optional<LatinClass> latin_family_class(std::string_view name) const;
    std::optional<ArabicStyle> arabic_family_style(std::string_view name) const;

    // The style of a family known by these names (its name first, then its
    // aliases): family table, then keywords, else Other.
    ArabicStyle classify_arabic(const std::vector<std::string>& names) const;
};

// The Latin class of a family from its representative face, its names and the
// table: family table, PANOSE, fixed pitch, sFamilyClass, keywords, else
// SansSerif.
LatinClass classify_latin(const FaceInfo& face, const std::vector<std::string>& names,
                          const StyleTable& styles);

} // namespace quillery::fonts
