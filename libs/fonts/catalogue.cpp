#include "fonts/catalogue.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// The text under the full Unicode lowercase mapping.
std::string lower(std::string_view text) {
    std::u16string src;
    utf::for_each(text, [&](char32_t c) {
        if (c > 0xFFFF) {
            src.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            src.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            src.push_back(static_cast<char16_t>(c));
        }
    });
    std::u16string dst(src.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(dst.data(), static_cast<int32_t>(dst.size()), src.data(),
                                   static_cast<int32_t>(src.size()), "", &status);
    if (U_FAILURE(status)) return std::string(text);
    std::vector<std::uint16_t> units(dst.begin(), dst.begin() + n);
    std::string out;
    utf::append_utf16(out, units);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

std::string label_en(const GroupKind& kind) {
    switch (kind.index()) {
    case 0: return "Favourites";
    case 1: return "Recent";
    case 2:
        return "Arabic \u00B7 " + std::string(arabic_style_name_en(std::get<ArabicStyle>(kind)));
    case 3: return "Latin \u00B7 " + std::string(latin_class_name_en(std::get<LatinClass>(kind)));
    default: return std::string(script_name_en(std::get<Script>(kind)));
    }
}

std::string label_ar(const GroupKind& kind) {
    switch (kind.index()) {
    case 0: return "المفضّلة";
    case 1: return "المستخدمة مؤخرًا";
    case 2: return "عربي \u00B7 " + std::string(arabic_style_name_ar(std::get<ArabicStyle>(kind)));
    case 3: return "لاتيني \u00B7 " + std::string(latin_class_name_ar(std::get<LatinClass>(kind)));
    default: return std::string(script_name_ar(std::get<Script>(kind)));
    }
}

std::vector<Script> script_order(Script primary) {
    std::vector<Script> out{primary};
    const auto add = [&](Script s) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    add(Script::Latin);
    add(Script::Arabic);
    for (const Script s : all_scripts()) add(s);
    return out;
}

FontResult<void> FontCatalog::add_family_bytes(const std::string& family, base::ByteSpan data,
                                               std::uint32_t index) {
    auto face = analyze_face(data, index);
    if (!face) return std::unexpected(face.error());
    if (face->family != family) {
        std::erase(face->aliases, family);
        face->aliases.insert(face->aliases.begin(), face->family);
        face->family = family;
    }
    add_face(std::move(*face));
    return {};
}

void FontCatalog::add_face(FaceInfo face) {
    const std::string key = normalize_name(face.family);
    auto it = families.find(key);
    if (it == families.end()) {
        FontFamilyEntry entry;
        entry.name = face.family;
        it = families.emplace(key, std::move(entry)).first;
    }
    FontFamilyEntry& e = it->second;
    for (const std::string& alias : face.aliases)
        if (alias != e.name && !contains(e.aliases, alias)) e.aliases.push_back(alias);
    e.scripts.insert(face.scripts.begin(), face.scripts.end());
    e.faces.push_back(std::move(face));

    std::vector<std::string> names{e.name};
    names.insert(names.end(), e.aliases.begin(), e.aliases.end());
    e.arabic = e.scripts.contains(Script::Arabic) ? std::optional(styles.classify_arabic(names))
                                                  : std::nullopt;
    if (e.scripts.contains(Script::Latin)) {
        const FaceInfo* best = nullptr;
        for (const FaceInfo& f : e.faces) {
            const auto distance = [](const FaceInfo& x) {
                return std::abs(static_cast<int>(x.weight) - 400);
            };
            if (!best || f.italic < best->italic ||
                (f.italic == best->italic && distance(f) < distance(*best)))
                best = &f;
        }
        e.latin = classify_latin(*best, names, styles);
    } else {
        e.latin.reset();
    }
}

const FontFamilyEntry* FontCatalog::family(std::string_view name) const {
    const auto it = families.find(normalize_name(name));
    return it == families.end() ? nullptr : &it->second;
}

std::vector<FontGroup> FontCatalog::groups_with(Script primary, const FontPrefs& user) const {
    struct Sorted {
        std::string lowered;
        const FontFamilyEntry* entry;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(families.size());
    for (const auto& [key, entry] : families) sorted.push_back({lower(entry.name), &entry});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.lowered != b.lowered) return a.lowered < b.lowered;
        return a.entry->name < b.entry->name;
    });

    std::vector<FontGroup> out;
    const auto entry_of = [](const FontFamilyEntry& e) {
        return GroupEntry{e.name,
                          e.scripts.contains(Script::Arabic) && e.scripts.contains(Script::Latin)};
    };
    const auto push = [&](GroupKind kind, std::vector<GroupEntry> entries) {
        if (entries.empty()) return;
        out.push_back(FontGroup{label_en(kind), label_ar(kind), std::move(entries), kind});
    };
    const auto named = [&](const std::vector<std::string>& names) {
        std::vector<GroupEntry> entries;
        std::set<std::string> taken;
        for (const std::string& name : names) {
            const FontFamilyEntry* e = family(name);
            if (!e || !taken.insert(normalize_name(e->name)).second) continue;
            entries.push_back(entry_of(*e));
        }
        return entries;
    };
    push(FavouritesGroup{}, named(user.favourites));
    push(RecentGroup{}, named(user.recent));

    for (const Script s : script_order(primary)) {
        if (s == Script::Latin) {
            for (std::size_t c = 0; c < LATIN_CLASS_COUNT; ++c) {
                std::vector<GroupEntry> entries;
                for (const Sorted& x : sorted)
                    if (x.entry->latin == static_cast<LatinClass>(c))
                        entries.push_back(entry_of(*x.entry));
                push(static_cast<LatinClass>(c), std::move(entries));
            }
        } else if (s == Script::Arabic) {
            for (std::size_t a = 0; a < ARABIC_STYLE_COUNT; ++a) {
                std::vector<GroupEntry> entries;
                for (const Sorted& x : sorted)
                    if (x.entry->arabic == static_cast<ArabicStyle>(a))
                        entries.push_back(entry_of(*x.entry));
                push(static_cast<ArabicStyle>(a), std::move(entries));
            }
        } else {
            std::vector<GroupEntry> entries;
            for (const Sorted& x : sorted)
                if (x.entry->scripts.contains(s)) entries.push_back(entry_of(*x.entry));
            push(s, std::move(entries));
        }
    }
    return out;
}

} // namespace quillery::fonts
