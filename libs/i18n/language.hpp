// The interface language: detection of the system's language, mapping of
// locale names and tags onto the interface languages, the preference's
// canonical form, the picker order, and the current language of each thread.
//
// The system's preferred languages are read from LANGUAGE (a colon-separated
// list, most preferred first), then LC_ALL, LC_MESSAGES and LANG; without a
// usable value the interface is English.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.hpp"

namespace quillery::i18n {

// A handle of one interface language.
class Lang {
public:
    Lang() = default; // English
    static Lang english() { return Lang(0); }
    static std::optional<Lang> from_code(std::string_view code); // exact code, ASCII case ignored
    // All languages: English first, then by folded native name.
    static std::vector<Lang> for_picker();

    const LangInfo& info() const { return languages()[index_]; }
    std::string_view code() const { return info().code; }
    std::string_view native_name() const { return info().native_name; }
    bool rtl() const { return info().rtl; }
    const Catalog& catalog() const { return info().catalog(); }
    unsigned plural_index(std::uint64_t n) const { return info().plural(n); }
    std::size_t index() const { return index_; }
    bool operator==(const Lang&) const = default;

private:
    explicit Lang(std::size_t index)
        : index_(index) {}
    std::size_t index_ = 0;
};

// The current language of the calling thread (English until set).
Lang current();
void set_current(Lang lang);

// A locale name or language tag (en_US.UTF-8, zh-Hant-TW, pt) to a language.
std::optional<Lang> lang_from_tag(std::string_view tag);
// The candidate codes of a normalised tag (lower case, "-" separated).
std::vector<std::string> candidates(std::string_view normalised_tag);

// Reads the environment through `getenv` (injectable for tests).
using Getenv = std::function<const char*(const char*)>;
Lang detect_system_lang(const Getenv& getenv);
// Detected once per process from the real environment.
Lang system_lang();

// "auto" or a language code as the table writes it; nothing for anything else.
std::optional<std::string> normalize_pref(std::string_view pref);
// The language a preference stands for ("auto" and unknown values: the system's).
Lang resolve_pref(std::string_view pref);

} // namespace quillery::i18n
