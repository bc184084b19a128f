#include "ui/keys.hpp"

#include <SDL_scancode.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quillery::ui::keys {

namespace {
const std::vector<std::pair<std::string, int>>& table() {
    static const std::vector<std::pair<std::string, int>> t = [] {
        std::vector<std::pair<std::string, int>> v;
        for (int i = 0; i < 26; ++i) v.emplace_back(std::string(1, char('A' + i)), SDL_SCANCODE_A + i);
        v.emplace_back("Num0", SDL_SCANCODE_0);
        for (int i = 1; i <= 9; ++i) v.emplace_back("Num" + std::to_string(i), SDL_SCANCODE_1 + i - 1);
        for (int i = 1; i <= 12; ++i) v.emplace_back("F" + std::to_string(i), SDL_SCANCODE_F1 + i - 1);
        for (int i = 13; i <= 20; ++i) v.emplace_back("F" + std::to_string(i), SDL_SCANCODE_F13 + i - 13);
        const std::pair<const char*, int> named[] = {
            {"Enter", SDL_SCANCODE_RETURN},     {"Escape", SDL_SCANCODE_ESCAPE},
            {"Tab", SDL_SCANCODE_TAB},          {"Backspace", SDL_SCANCODE_BACKSPACE},
            {"Space", SDL_SCANCODE_SPACE},      {"Delete", SDL_SCANCODE_DELETE},
            {"Insert", SDL_SCANCODE_INSERT},    {"Home", SDL_SCANCODE_HOME},
            {"End", SDL_SCANCODE_END},          {"PageUp", SDL_SCANCODE_PAGEUP},
            {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"ArrowUp", SDL_SCANCODE_UP},
            {"ArrowDown", SDL_SCANCODE_DOWN},   {"ArrowLeft", SDL_SCANCODE_LEFT},
            {"ArrowRight", SDL_SCANCODE_RIGHT}, {"Minus", SDL_SCANCODE_MINUS},
            {"Plus", SDL_SCANCODE_EQUALS},      {"Equals", SDL_SCANCODE_KP_EQUALS},
            {"Comma", SDL_SCANCODE_COMMA},      {"Period", SDL_SCANCODE_PERIOD},
            {"Slash", SDL_SCANCODE_SLASH},      {"Backslash", SDL_SCANCODE_BACKSLASH},
            {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Quote", SDL_SCANCODE_APOSTROPHE},
            {"OpenBracket", SDL_SCANCODE_LEFTBRACKET}, {"CloseBracket", SDL_SCANCODE_RIGHTBRACKET},
            {"Backtick", SDL_SCANCODE_GRAVE},
        };
        for (auto& [n, c] : named) v.emplace_back(n, c);
        // Single characters as the command table writes them.
        v.emplace_back("0", SDL_SCANCODE_0);
        for (int i = 1; i <= 9; ++i) v.emplace_back(std::to_string(i), SDL_SCANCODE_1 + i - 1);
        const std::pair<const char*, int> chars[] = {{",", SDL_SCANCODE_COMMA}, {".", SDL_SCANCODE_PERIOD},
                                                     {"[", SDL_SCANCODE_LEFTBRACKET}, {"]", SDL_SCANCODE_RIGHTBRACKET},
                                                     {"-", SDL_SCANCODE_MINUS}, {"=", SDL_SCANCODE_EQUALS},
                                                     {"/", SDL_SCANCODE_SLASH}, {";", SDL_SCANCODE_SEMICOLON}};
        for (auto& [n, c] : chars) v.emplace_back(n, c);
        return v;
    }();
    return t;
}
} // namespace

std::optional<int> scancode_named(std::string_view name) {
    for (const auto& [n, c] : table())
        if (n == name) return c;
    return std::nullopt;
}

std::string_view name_of(int scancode) {
    for (const auto& [n, c] : table())
        if (c == scancode) return n;
    return {};
}

} // namespace quillery::ui::keys
