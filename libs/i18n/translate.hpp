// The translation calls every visible string passes through. Each works in
// the calling thread's current language (language.hpp) and shows the English
// text wherever the catalogue has no entry.
//
//   t("Open…")                      plain translation, no allocation
//   tr_ctx("key", "Space")          translation under a context
//   fmt(t("Opened {n} days ago"), {{"n", "3"}})   placeholder filling
//   trn(current(), n, "{n} page", "{n} pages")    plural forms
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "i18n/language.hpp"

namespace quillery::i18n {

std::string_view t(std::string_view english);
std::string_view tr_ctx(std::string_view context, std::string_view english);
inline std::string_view key_name(std::string_view key) { return tr_ctx("key", key); }
// The command label of a command id ("@id" rows), or nothing.
std::optional<std::string_view> command_id_label(std::string_view command_id);

using FmtArgs = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string fmt(std::string_view templ, FmtArgs args);
std::string trn(Lang lang, std::uint64_t n, std::string_view singular, std::string_view plural);
// `t` as an owned text: the translator handed to code that composes messages.
std::string words(std::string_view english);

// An edit's label as the edit model makes it: its English text, an optional
// value (a file or field name) and the English template it was made from
// ("Change {key}", "{batch}"). Until the edit model's own label type exists,
// callers build this view of it.
struct EditLabel {
    std::string text;
    std::optional<std::string> value;
    std::string_view template_text;

    static EditLabel of(std::string_view templ) { return {std::string(templ), std::nullopt, templ}; }
    static EditLabel with(std::string_view templ, std::string value);
    // The template with the first "{…}" replaced by the value (unchanged without one).
    std::string said(std::string_view translated_template) const;
};

std::string edit_label(const EditLabel& label);
std::string action_label(std::string_view english);
std::string command_label(std::string_view english);
std::string in_sentence(std::string_view label);
std::string upper_label(std::string_view english);
// The logical-order form of a text shown in a right-to-left interface.
std::string logical(std::string_view text);

// Sets the calling thread's language for a scope (background jobs, tests).
class ScopedLanguage {
public:
    explicit ScopedLanguage(Lang lang)
        : previous_(current()) {
        set_current(lang);
    }
    ~ScopedLanguage() { set_current(previous_); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    Lang previous_;
};

} // namespace quillery::i18n
