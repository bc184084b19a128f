// Translation catalogues: one tab-separated text per interface language,
// embedded in the program at build time (the files lie in catalogues/).
//
// Format: lines split at LF (a CR before it dropped); "#" in the first column
// starts a comment; blank lines are ignored; every other line is
//   context <TAB> English source <TAB> translation
// with "\n", "\t" and "\\" as the only escapes. The context is empty for a
// plain row, "@id" for a command-id row (source = command id), "@plural" for a
// plural row (source "one|other", translation the language's forms joined by
// "|"), or a context name. Placeholders "{name}" of source and translation
// must match. A rejected row is logged once and shows in English.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "i18n/plural.hpp"

namespace quillery::i18n {

// The log target of rejected catalogue rows.
inline constexpr std::string_view LOG_TARGET = "quillery_ui::i18n";

struct Entry {
    std::string context;
    std::string source;
    std::string translation;
    bool operator==(const Entry&) const = default;
};

struct ParsedEntries {
    std::vector<Entry> entries;
    std::vector<std::string> errors; // "line N: message", in line order
};

ParsedEntries parse_entries(std::string_view text, unsigned plural_forms);
// The unescaped column, or the error message.
std::optional<std::string> unescape(std::string_view column, std::string& error);
// The placeholder names of a text, sorted by byte value, duplicates kept.
std::vector<std::string> placeholders(std::string_view text);
// The error message of an unescaped row, or nothing when the row is sound.
std::optional<std::string> validate(const Entry& entry, unsigned plural_forms);

class Catalog {
public:
    struct Parsed;
    static Parsed parse(std::string_view text, unsigned plural_forms);

    const std::string* plain(std::string_view source) const;
    const std::string* contextual(std::string_view context, std::string_view source) const;
    const std::string* id(std::string_view command_id) const;
    const std::vector<std::string>* plural(std::string_view singular, std::string_view plural) const;

    // Every translation (all four maps, each plural form on its own) replaced by f(it).
    template <class F>
    void transform(F&& f) {
        for (auto& [k, v] : plain_) v = f(v);
        for (auto& [c, m] : context_)
            for (auto& [k, v] : m) v = f(v);
        for (auto& [k, v] : id_) v = f(v);
        for (auto& [k, forms] : plural_)
            for (auto& v : forms) v = f(v);
    }
    std::size_t size() const { return plain_.size() + id_.size() + plural_.size() + context_rows(); }

private:
    std::size_t context_rows() const {
        std::size_t n = 0;
        for (const auto& [c, m] : context_) n += m.size();
        return n;
    }
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
    Map plain_;
    std::unordered_map<std::string, Map, Hash, std::equal_to<>> context_;
    Map id_;
    std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> plural_;
};

struct Catalog::Parsed {
    Catalog catalog;
    std::vector<std::string> errors;
};

struct LangInfo {
    std::string_view code;
    std::string_view native_name;
    std::string_view catalog_text; // empty for English
    PluralRule plural;
    bool rtl;

    // The catalogue, built once on first use (right-to-left languages hold
    // display text and register it for rewrapping).
    const Catalog& catalog() const;
};

// The 34 interface languages, English first.
const std::vector<LangInfo>& languages();

} // namespace quillery::i18n
