#include "i18n/catalog.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include <unicode/uchar.h>

#include "base/log.hpp"
#include "fonts/utf.hpp"
#include "i18n/bidi_display.hpp"
#include "i18n/display_registry.hpp"
#include "i18n/strings.hpp"

namespace quillery::i18n {

// The catalogue text of a language code, embedded at build time (generated).
std::string_view embedded_catalogue(std::string_view code);

namespace {

// The text between double quotes, with quotes, backslashes and controls escaped.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                static constexpr char HEX[] = "0123456789abcdef";
                out += "\\u{";
                out += HEX[c >> 4];
                out += HEX[c & 15];
                out += "}";
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

bool has_ellipsis_end(std::string_view s) { return s.ends_with("\u2026"); }

} // namespace

std::optional<std::string> unescape(std::string_view column, std::string& error) {
    std::string out;
    out.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        if (column[i] != '\\') {
            out.push_back(column[i]);
            continue;
        }
        if (i + 1 == column.size()) {
            error = "trailing backslash; use \\\\ for a literal backslash";
            return std::nullopt;
        }
        const char n = column[++i];
        if (n == 'n') {
            out.push_back('\n');
        } else if (n == 't') {
            out.push_back('\t');
        } else if (n == '\\') {
            out.push_back('\\');
        } else {
            // Name the whole character after the backslash.
            std::size_t p = i;
            const char32_t c = fonts::utf::next(column, p);
            std::string ch;
            fonts::utf::append(ch, c);
            error = "unknown escape \\" + ch + "; use \\n, \\t or \\\\";
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> names;
    std::size_t p = 0;
    while (true) {
        const std::size_t open = text.find('{', p);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> validate(const Entry& e, unsigned forms) {
    if (e.source.empty() || e.translation.empty()) return "source and translation must be nonempty";
    if (e.context == "@plural") {
        const auto parts = split(e.source, '|');
        if (parts.size() != 2) return "plural source must be one|other";
        if (parts[0].empty() || parts[1].empty() || placeholders(parts[0]) != placeholders(parts[1]))
            return "English plural forms must be nonempty and have matching placeholders";
        const auto tr = split(e.translation, '|');
        if (tr.size() != forms || std::any_of(tr.begin(), tr.end(), [](auto f) { return f.empty(); }))
            return "expected " + std::to_string(forms) + " nonempty plural forms";
        const auto p = placeholders(parts[1]);
        std::vector<std::string> without_n;
        for (const auto& name : p)
            if (name != "n") without_n.push_back(name);
        bool any_full = false;
        for (auto f : tr) {
            const auto fp = placeholders(f);
            if (fp == p) any_full = true;
            else if (fp != without_n) return "plural placeholders differ from the English source";
        }
        if (!any_full) return "plural placeholders differ from the English source";
        return std::nullopt;
    }
    if (e.context == "@id") return std::nullopt;
    if (e.context.starts_with('@')) return "unknown reserved context " + quoted(e.context);
    if (placeholders(e.source) != placeholders(e.translation))
        return "placeholders differ from the English source";
    if (has_ellipsis_end(e.source) != has_ellipsis_end(e.translation))
        return "trailing ellipsis differs from the English source";
    return std::nullopt;
}

ParsedEntries parse_entries(std::string_view text, unsigned forms) {
    ParsedEntries out;
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t number = 0;
    for (std::string_view line : split(text, '\n')) {
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#') || is_blank(line)) continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        const auto cols = split(line, '\t');
        if (cols.size() != 3) {
            out.errors.push_back(at + "expected `context<TAB>source<TAB>translation`");
            continue;
        }
        Entry e;
        std::string error;
        auto ctx = unescape(cols[0], error);
        std::optional<std::string> src, tr;
        if (ctx) src = unescape(cols[1], error);
        if (src) tr = unescape(cols[2], error);
        if (!tr) {
            out.errors.push_back(at + error);
            continue;
        }
        e = {std::move(*ctx), std::move(*src), std::move(*tr)};
        if (auto bad = validate(e, forms)) {
            out.errors.push_back(at + *bad);
            continue;
        }
        if (!seen.emplace(e.context, e.source).second) {
            out.errors.push_back(at + "duplicate key " + quoted(e.context) + " / " + quoted(e.source));
            continue;
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

Catalog::Parsed Catalog::parse(std::string_view text, unsigned forms) {
    ParsedEntries pe = parse_entries(text, forms);
    Parsed out;
    out.errors = std::move(pe.errors);
    for (Entry& e : pe.entries) {
        if (e.context.empty()) {
            out.catalog.plain_.emplace(std::move(e.source), std::move(e.translation));
        } else if (e.context == "@id") {
            out.catalog.id_.emplace(std::move(e.source), std::move(e.translation));
        } else if (e.context == "@plural") {
            std::vector<std::string> f;
            for (auto part : split(e.translation, '|')) f.emplace_back(part);
            out.catalog.plural_.emplace(std::move(e.source), std::move(f));
        } else {
            out.catalog.context_[e.context].emplace(std::move(e.source), std::move(e.translation));
        }
    }
    return out;
}

const std::string* Catalog::plain(std::string_view source) const {
    const auto it = plain_.find(source);
    return it == plain_.end() ? nullptr : &it->second;
}
const std::string* Catalog::contextual(std::string_view context, std::string_view source) const {
    const auto c = context_.find(context);
    if (c == context_.end()) return nullptr;
    const auto it = c->second.find(source);
    return it == c->second.end() ? nullptr : &it->second;
}
const std::string* Catalog::id(std::string_view command_id) const {
    const auto it = id_.find(command_id);
    return it == id_.end() ? nullptr : &it->second;
}
const std::vector<std::string>* Catalog::plural(std::string_view singular,
                                                std::string_view plural) const {
    std::string key;
    key.reserve(singular.size() + plural.size() + 1);
    key.append(singular).push_back('|');
    key.append(plural);
    const auto it = plural_.find(key);
    return it == plural_.end() ? nullptr : &it->second;
}

namespace {

struct LangRecord {
    LangInfo info;
    mutable std::once_flag once;
    mutable Catalog catalog;
};

std::vector<LangRecord>& records() {
    static std::vector<LangRecord>* const table = [] {
        struct Row {
            std::string_view code, name;
            PluralRule rule;
            bool rtl;
        };
        static const Row rows[] = {
            {"en", "English", plural_one_other, false},
            {"ja", "日本語", plural_none, false},
            {"zh-hans", "简体中文", plural_none, false},
            {"zh-hant", "繁體中文", plural_none, false},
            {"cs", "Čeština", plural_cs, false},
            {"pt-br", "Português (Brasil)", plural_fr, false},
            {"de", "Deutsch", plural_one_other, false},
            {"es", "Español", plural_one_other, false},
            {"fr", "Français", plural_fr, false},
            {"ru", "Русский", plural_russian, false},
            {"kk", "Қазақша", plural_one_other, false},
            {"bg", "Български", plural_one_other, false},
            {"te", "తెలుగు", plural_one_other, false},
            {"hu", "Magyar", plural_one_other, false},
            {"uk", "Українська", plural_russian, false},
            {"it", "Italiano", plural_one_other, false},
            {"ar", "العربية", plural_arabic, true},
            {"ckb", "کوردیی ناوەندی", plural_one_other, true},
            {"pl", "Polski", plural_polish, false},
            {"sl", "Slovenščina", plural_sl, false},
            {"el", "Ελληνικά", plural_one_other, false},
            {"tr", "Türkçe", plural_none, false},
            {"lt", "Lietuvių", plural_lithuanian, false},
            {"id", "Bahasa Indonesia", plural_none, false},
            {"vi", "Tiếng Việt", plural_none, false},
            {"fi", "Suomi", plural_one_other, false},
            {"sq", "Shqip", plural_one_other, false},
            {"th", "ไทย", plural_none, false},
            {"ca", "Català", plural_one_other, false},
            {"ro", "Română", plural_ro, false},
            {"lo", "ພາສາລາວ", plural_none, false},
            {"hi", "हिन्दी", plural_none, false},
            {"ko", "한국어", plural_none, false},
            {"nb", "Norsk bokmål", plural_one_other, false},
        };
        auto* t = new std::vector<LangRecord>(std::size(rows));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            (*t)[i].info = LangInfo{r.code, r.name, i == 0 ? std::string_view() : embedded_catalogue(r.code),
                                    r.rule, r.rtl};
        }
        return t;
    }();
    return *table;
}

} // namespace

const std::vector<LangInfo>& languages() {
    static const std::vector<LangInfo> infos = [] {
        std::vector<LangInfo> out;
        for (const LangRecord& r : records()) out.push_back(r.info);
        return out;
    }();
    return infos;
}

const Catalog& LangInfo::catalog() const {
    for (LangRecord& r : records()) {
        if (r.info.code != code) continue;
        std::call_once(r.once, [&r] {
            const unsigned forms = plural_forms(r.info.plural);
            Catalog::Parsed parsed = Catalog::parse(r.info.catalog_text, forms);
            for (const std::string& e : parsed.errors)
                base::log::warn(LOG_TARGET, "{} interface catalog: {}; that entry shows in English",
                                r.info.code, e);
            if (r.info.rtl) {
                parsed.catalog.transform([](const std::string& v) {
                    std::string d = display_rtl(v);
                    register_display_text(d);
                    return d;
                });
            }
            r.catalog = std::move(parsed.catalog);
        });
        return r.catalog;
    }
    static const Catalog empty;
    return empty;
}

} // namespace quillery::i18n
