// The catalogue of font families by script and style for the font pickers:
// faces whose family names normalise alike merge into one family, and the
// pickers get labelled groups (favourites, recent, Latin classes, Arabic
// styles, other scripts), each label in English and Arabic.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"
#include "fonts/scripts.hpp"
#include "fonts/style_tables.hpp"

namespace quillery::fonts {

struct FontPrefs {
    std::vector<std::string> favourites; // family names as the user knows them
    std::vector<std::string> recent;
    // Kept for the pickers; nothing here reads them.
    std::string text_a;
    std::string text_b;
    std::size_t count = 10;
};

struct FontFamilyEntry {
    std::string name;                 // family of the first face
    std::vector<std::string> aliases; // never `name`, no duplicates
    std::vector<FaceInfo> faces;      // in the order added
    ScriptSet scripts;
    std::optional<LatinClass> latin;   // set exactly when scripts hold Latin
    std::optional<ArabicStyle> arabic; // set exactly when scripts hold Arabic
};

struct FavouritesGroup {
    bool operator==(const FavouritesGroup&) const = default;
};
struct RecentGroup {
    bool operator==(const RecentGroup&) const = default;
};
// The variant's index is the kind's tag: 0 favourites, 1 recent, 2 Arabic
// style, 3 Latin class, 4 script.
using GroupKind = std::variant<FavouritesGroup, RecentGroup, ArabicStyle, LatinClass, Script>;

std::string label_en(const GroupKind& kind);
std::string label_ar(const GroupKind& kind);

struct GroupEntry {
    std::string name;
    bool bilingual = false; // the family covers both Arabic and Latin
};

struct FontGroup {
    std::string label_en;
    std::string label_ar;
    std::vector<GroupEntry> entries; // never empty
    GroupKind kind;
};

// The fourteen scripts in group order: the primary one, Latin, Arabic, then the
// rest in value order.
std::vector<Script> script_order(Script primary);

class FontCatalog {
public:
    StyleTable styles;
    FontPrefs prefs;
    std::map<std::string, FontFamilyEntry> families; // by normalize_name of the first face's family

    // Analyses face `index` of the file and files it under `family`; the
    // catalogue is unchanged when the face cannot be read.
    FontResult<void> add_family_bytes(const std::string& family, base::ByteSpan data,
                                      std::uint32_t index);
    void add_face(FaceInfo face);

    std::vector<FontGroup> groups_with(Script primary, const FontPrefs& prefs) const;

    // The family filed under the normalised form of `name`, if any.
    const FontFamilyEntry* family(std::string_view name) const;
};

} // namespace quillery::fonts
