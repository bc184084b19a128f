#include "i18n/display_registry.hpp"

#include <mutex>
#include <string>
#include <unordered_set>

#include "fonts/utf.hpp"

namespace quillery::i18n {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<std::string> texts;
};
Registry& static_texts() {
    static Registry r;
    return r;
}
Registry& dynamic_texts() {
    static Registry r;
    return r;
}

bool is_rtl_for_rewrap(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

} // namespace

bool has_rtl_for_rewrap(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (is_rtl_for_rewrap(fonts::utf::next(text, pos))) return true;
    return false;
}

void register_display_text(std::string_view text) {
    if (!has_rtl_for_rewrap(text)) return;
    Registry& r = static_texts();
    std::lock_guard lock(r.mutex);
    r.texts.emplace(text);
}

void register_dynamic_text(std::string_view text) {
    if (!has_rtl_for_rewrap(text)) return;
    Registry& r = dynamic_texts();
    std::lock_guard lock(r.mutex);
    std::string s(text);
    if (r.texts.size() >= DYNAMIC_TEXT_LIMIT && !r.texts.contains(s)) r.texts.clear();
    r.texts.insert(std::move(s));
}

bool is_display_text(std::string_view text) {
    const std::string s(text);
    {
        Registry& r = static_texts();
        std::lock_guard lock(r.mutex);
        if (r.texts.contains(s)) return true;
    }
    Registry& r = dynamic_texts();
    std::lock_guard lock(r.mutex);
    return r.texts.contains(s);
}

std::size_t dynamic_text_count() {
    Registry& r = dynamic_texts();
    std::lock_guard lock(r.mutex);
    return r.texts.size();
}

} // namespace quillery::i18n
