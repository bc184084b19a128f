#include "i18n/language.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <unicode/uchar.h>

#include "fonts/utf.hpp"

namespace quillery::i18n {
namespace {

thread_local Lang t_current;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// The picker's sort key: lower case, with Latin letters folded to their base.
std::string picker_key(std::string_view name) {
    std::string out;
    fonts::utf::for_each(name, [&](char32_t c) {
        c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        static const std::pair<std::u32string_view, char32_t> FOLDS[] = {
            {U"àáâãäåāăą", U'a'}, {U"çćč", U'c'}, {U"èéêëēęě\u1EBF\u1EC7", U'e'},
            {U"ìíîïī", U'i'},     {U"ñńň", U'n'}, {U"òóôõöøő", U'o'},
            {U"ùúûüūůű", U'u'},   {U"ýÿ", U'y'},  {U"śš", U's'},
            {U"źżž", U'z'},
        };
        for (const auto& [from, to] : FOLDS)
            if (from.find(c) != std::u32string_view::npos) {
                c = to;
                break;
            }
        fonts::utf::append(out, c);
    });
    return out;
}

} // namespace

std::optional<Lang> Lang::from_code(std::string_view code) {
    const auto& langs = languages();
    for (std::size_t i = 0; i < langs.size(); ++i)
        if (equal_ascii_nocase(langs[i].code, code)) return Lang(i);
    return std::nullopt;
}

std::vector<Lang> Lang::for_picker() {
    const auto& langs = languages();
    std::vector<std::size_t> order;
    for (std::size_t i = 1; i < langs.size(); ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return picker_key(langs[a].native_name) < picker_key(langs[b].native_name);
    });
    std::vector<Lang> out{Lang(0)};
    for (std::size_t i : order) out.push_back(Lang(i));
    return out;
}

Lang current() { return t_current; }
void set_current(Lang lang) { t_current = lang; }

std::vector<std::string> candidates(std::string_view tag) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= tag.size()) {
        const std::size_t p = std::min(tag.find('-', start), tag.size());
        if (p > start) parts.emplace_back(tag.substr(start, p - start));
        start = p + 1;
    }
    std::vector<std::string> out;
    if (parts.empty()) return out;
    for (std::size_t k = parts.size(); k >= 1; --k) {
        std::string c;
        for (std::size_t i = 0; i < k; ++i) {
            if (i) c += '-';
            c += parts[i];
        }
        out.push_back(std::move(c));
    }
    const auto has_part = [&](std::string_view p) {
        return std::find(parts.begin(), parts.end(), p) != parts.end();
    };
    if (parts[0].size() == 2) {
        if (parts[0] == "zh" && !has_part("hans") && !has_part("hant")) {
            const bool traditional = has_part("tw") || has_part("hk") || has_part("mo");
            out.insert(out.end() - 1, traditional ? "zh-hant" : "zh-hans");
        } else if (parts[0] == "pt" && std::find(out.begin(), out.end(), "pt-br") == out.end()) {
            out.insert(out.end() - 1, "pt-br");
        } else if (parts[0] == "no" || parts[0] == "nn") {
            out.push_back("nb");
        }
    }
    return out;
}

std::optional<Lang> lang_from_tag(std::string_view tag) {
    const std::size_t cut = std::min(tag.find('@'), tag.find('.'));
    if (cut != std::string_view::npos) tag = tag.substr(0, cut);
    std::string norm;
    for (char c : tag) norm.push_back(c == '_' ? '-' : lower_ascii(c));
    const auto cands = candidates(norm);
    if (cands.empty()) return std::nullopt;
    if (cands.front() == "c" || cands.front() == "posix") return Lang::english();
    for (const std::string& c : cands)
        if (auto l = Lang::from_code(c)) return l;
    return std::nullopt;
}

Lang detect_system_lang(const Getenv& getenv) {
    // LANGUAGE lists the user's preferred languages, most preferred first; it
    // stands in for the system's preferred-languages list.
    if (const char* v = getenv("LANGUAGE"); v && fonts::utf::valid(v)) {
        std::string_view list(v);
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t p = std::min(list.find(':', start), list.size());
            const std::string_view item = trim(list.substr(start, p - start));
            if (!item.empty())
                if (auto l = lang_from_tag(item)) return *l;
            start = p + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        if (!v || !fonts::utf::valid(v)) continue;
        const std::string_view value = trim(v);
        if (value.empty()) continue;
        if (auto l = lang_from_tag(value)) return *l;
    }
    return Lang::english();
}

Lang system_lang() {
    static const Lang lang = detect_system_lang([](const char* n) { return std::getenv(n); });
    return lang;
}

std::optional<std::string> normalize_pref(std::string_view pref) {
    if (equal_ascii_nocase(pref, "auto")) return std::string("auto");
    if (auto l = Lang::from_code(pref)) return std::string(l->code());
    return std::nullopt;
}

Lang resolve_pref(std::string_view pref) {
    if (auto l = Lang::from_code(pref)) return *l;
    return system_lang();
}

} // namespace quillery::i18n
