#include "i18n/translate.hpp"

#include <charconv>
#include <map>
#include <mutex>
#include <unordered_map>

#include <unicode/uchar.h>

#include "fonts/utf.hpp"
#include "i18n/bidi_display.hpp"
#include "i18n/display_registry.hpp"

namespace quillery::i18n {

std::string_view t(std::string_view english) {
    const Lang lang = current();
    if (lang.index() == 0) return english;
    const std::string* tr = lang.catalog().plain(english);
    return tr ? std::string_view(*tr) : english;
}

std::string_view tr_ctx(std::string_view context, std::string_view english) {
    const Lang lang = current();
    if (lang.index() == 0) return english;
    const std::string* tr = lang.catalog().contextual(context, english);
    return tr ? std::string_view(*tr) : english;
}

std::optional<std::string_view> command_id_label(std::string_view command_id) {
    const std::string* tr = current().catalog().id(command_id);
    if (!tr) return std::nullopt;
    return std::string_view(*tr);
}

std::string fmt(std::string_view templ, FmtArgs args) {
    std::string out;
    out.reserve(templ.size() + 16);
    std::size_t p = 0;
    while (true) {
        const std::size_t open = templ.find('{', p);
        if (open == std::string_view::npos) {
            out.append(templ.substr(p));
            break;
        }
        const std::size_t close = templ.find('}', open + 1);
        if (close == std::string_view::npos) {
            out.append(templ.substr(p));
            break;
        }
        out.append(templ.substr(p, open - p));
        const std::string_view name = templ.substr(open + 1, close - open - 1);
        bool found = false;
        for (const auto& [n, v] : args) {
            if (n == name) {
                out.append(v);
                found = true;
                break;
            }
        }
        if (!found) out.append(templ.substr(open, close - open + 1));
        p = close + 1;
    }
    if (current().rtl()) register_dynamic_text(out);
    return out;
}

std::string trn(Lang lang, std::uint64_t n, std::string_view singular, std::string_view plural) {
    const unsigned index = lang.plural_index(n);
    std::string_view templ;
    if (const auto* forms = lang.catalog().plural(singular, plural); forms && !forms->empty())
        templ = index < forms->size() ? (*forms)[index] : forms->back();
    else
        templ = n == 1 ? singular : plural;
    const std::string digits = std::to_string(n);
    return fmt(templ, {{"n", digits}});
}

std::string words(std::string_view english) { return std::string(t(english)); }

EditLabel EditLabel::with(std::string_view templ, std::string value) {
    EditLabel l;
    l.template_text = templ;
    l.value = std::move(value);
    l.text = l.said(templ);
    return l;
}

std::string EditLabel::said(std::string_view translated) const {
    if (!value) return std::string(translated);
    const std::size_t open = translated.find('{');
    const std::size_t close = translated.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || open > close)
        return std::string(translated);
    std::string out(translated.substr(0, open));
    out += *value;
    out.append(translated.substr(close + 1));
    return out;
}

std::string edit_label(const EditLabel& label) {
    if (label.value && label.template_text == "{batch}") return std::string(t(*label.value));
    return label.said(t(label.template_text));
}

namespace {

// A count of the "Delete N fields" form: digits with an optional leading "+".
std::optional<std::uint64_t> parse_count(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string case_map(std::string_view s, bool upper, bool turkish) {
    std::string out;
    fonts::utf::for_each(s, [&](char32_t c) {
        if (turkish && !upper && c == U'I') c = U'\u0131';
        else if (turkish && !upper && c == U'\u0130') c = U'i';
        else if (turkish && upper && c == U'i') c = U'\u0130';
        else if (turkish && upper && c == U'\u0131') c = U'I';
        else c = static_cast<char32_t>(upper ? u_toupper(static_cast<UChar32>(c))
                                             : u_tolower(static_cast<UChar32>(c)));
        fonts::utf::append(out, c);
    });
    return out;
}

} // namespace

std::string action_label(std::string_view label) {
    static constexpr std::pair<std::string_view, std::string_view> PREFIXES[] = {
        {"Insert pages from ", "Insert pages from {name}"},
        {"Fill in ", "Fill in {name}"},
        {"Set the image of ", "Set the image of {name}"},
        {"Edit script of ", "Edit script of {name}"},
        {"Import ", "Import {name}"},
    };
    for (const auto& [prefix, templ] : PREFIXES)
        if (label.starts_with(prefix)) return fmt(t(templ), {{"name", label.substr(prefix.size())}});
    if (label.starts_with("Change ")) {
        const std::string_view key = label.substr(7);
        for (std::string_view field : {"Title", "Author", "Subject", "Creator", "Keywords", "Producer"})
            if (key == field) return fmt(t("Change {key}"), {{"key", t(field)}});
    }
    if (label.starts_with("Delete ") && label.ends_with(" fields")) {
        if (auto n = parse_count(label.substr(7, label.size() - 7 - 7)))
            return trn(current(), *n, "Delete {n} field", "Delete {n} fields");
    }
    return std::string(t(label));
}

std::string command_label(std::string_view label) {
    for (std::string_view verb : {"Undo", "Redo"}) {
        if (label.size() > verb.size() && label.starts_with(verb) && label[verb.size()] == ' ') {
            const std::string rest = action_label(label.substr(verb.size() + 1));
            const std::string key = std::string(verb) + " {action}";
            if (current().catalog().plain(key)) return fmt(t(key), {{"action", rest}});
            return std::string(t(verb)) + " " + rest;
        }
    }
    return std::string(t(label));
}

std::string in_sentence(std::string_view label) {
    const std::string_view code = current().code();
    if (code == "de") return std::string(label);
    return case_map(label, false, code == "tr");
}

std::string upper_label(std::string_view english) {
    const Lang lang = current();
    const std::string* tr = lang.index() == 0 ? nullptr : lang.catalog().plain(english);
    const std::string_view text = tr ? std::string_view(*tr) : english;
    return case_map(text, true, lang.code() == "tr" && tr);
}

std::string logical(std::string_view text) {
    const Lang lang = current();
    if (!lang.rtl() || !has_rtl(text)) return std::string(text);
    static std::mutex mutex;
    static std::map<std::string, std::unordered_map<std::string, std::string>, std::less<>> maps;
    std::lock_guard lock(mutex);
    auto it = maps.find(lang.code());
    if (it == maps.end()) {
        std::unordered_map<std::string, std::string> m;
        for (const Entry& e : parse_entries(lang.info().catalog_text, plural_forms(lang.info().plural)).entries)
            m[display_rtl(e.translation)] = e.translation;
        it = maps.emplace(std::string(lang.code()), std::move(m)).first;
    }
    if (auto f = it->second.find(std::string(text)); f != it->second.end()) return f->second;
    return display_rtl(text);
}

} // namespace quillery::i18n
