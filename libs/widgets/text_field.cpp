#include "widgets/text_field.hpp"

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace quillery::widgets {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += !continuation(c);
    return n;
}

// Byte offset of the code point index `i`.
std::size_t byte_at(std::string_view s, std::size_t i) {
    std::size_t b = 0;
    for (std::size_t k = 0; k < i && b < s.size(); ++k) {
        ++b;
        while (b < s.size() && continuation(static_cast<unsigned char>(s[b])))
            ++b;
    }
    return b;
}

void append_utf8(std::string& out, ImWchar32 c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Applies this frame's typed characters and editing keys to the buffer.
bool edit(const Field& f, std::size_t& caret) {
    ImGuiIO& io = ImGui::GetIO();
    std::string& buf = f.buffer;
    std::size_t n = char_count(buf);
    caret = std::min(caret, n);
    bool changed = false;
    for (int i = 0; i < io.InputQueueCharacters.Size; ++i) {
        ImWchar c = io.InputQueueCharacters[i];
        if (c < 0x20 || c == 0x7F || n >= f.char_limit)
            continue;
        std::string ch;
        append_utf8(ch, c);
        buf.insert(byte_at(buf, caret), ch);
        ++caret;
        ++n;
        changed = true;
    }
    io.InputQueueCharacters.resize(0);
    auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k)); };
    if (pressed(ImGuiKey_Backspace) && caret > 0) {
        std::size_t a = byte_at(buf, caret - 1);
        buf.erase(a, byte_at(buf, caret) - a);
        --caret;
        changed = true;
    }
    if (pressed(ImGuiKey_Delete) && caret < n) {
        std::size_t a = byte_at(buf, caret);
        buf.erase(a, byte_at(buf, caret + 1) - a);
        changed = true;
    }
    if (pressed(ImGuiKey_Enter) && f.multiline && char_count(buf) < f.char_limit) {
        buf.insert(byte_at(buf, caret), "\n");
        ++caret;
        changed = true;
    }
    if (pressed(ImGuiKey_LeftArrow) && caret > 0)
        --caret;
    if (pressed(ImGuiKey_RightArrow) && caret < char_count(buf))
        ++caret;
    if (pressed(ImGuiKey_Home))
        caret = 0;
    if (pressed(ImGuiKey_End))
        caret = char_count(buf);
    return changed;
}

} // namespace

std::string masked(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0, n = char_count(utf8); i < n; ++i)
        out += mask_char;
    return out;
}

FieldResponse show(const Field& f) {
    FieldResponse r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return r;
    WidgetContext& wc = widget_context();
    Tokens t = wc.tokens;
    TextStyle font{13.0F};
    float row_h = wc.text ? wc.text->row_height({font.size, gui_text::FontFamily::proportional()})
                          : font.size;
    std::size_t rows = f.rows ? f.rows : (f.multiline ? 4 : 1);
    float width = std::isinf(f.width) ? ImGui::GetContentRegionAvail().x : f.width;
    ImVec2 size{width, std::max(30.0F, row_h * float(rows) + 12)};
    std::string_view key = f.id_salt.empty() ? f.label : f.id_salt;
    r.id = window->GetID(key.data(), key.data() + key.size());
    r.min = window->DC.CursorPos;
    r.max = {r.min.x + size.x, r.min.y + size.y};
    ImRect bb(r.min, r.max);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, r.id, nullptr, ImGuiItemFlags_Inputable))
        return r;
    r.clicked = ImGui::ButtonBehavior(bb, r.id, &r.hovered, &r.held);
    if (r.clicked)
        ImGui::SetFocusID(r.id, window);
    r.focused = ImGui::GetFocusID() == r.id;
    std::size_t& caret = wc.carets.try_emplace(r.id, char_count(f.buffer)).first->second;
    if (r.focused)
        r.changed = edit(f, caret);

    std::string shown = f.password ? masked(f.buffer) : f.buffer;
    report(f.password ? Role::PasswordInput : Role::TextInput, f.label, std::nullopt, shown);

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.AddRectFilled(r.min, r.max, col(t.input), 4);
    Color32 outline = r.focused ? t.accent : (r.hovered ? t.text_muted : t.border);
    dl.AddRect({r.min.x + 0.5F, r.min.y + 0.5F}, {r.max.x - 0.5F, r.max.y - 0.5F}, col(outline), 4, 0,
               r.focused ? 1.5F : 1.0F);
    ImVec2 inner_min{r.min.x + 10, r.min.y + 6};
    ImVec2 inner_max{r.max.x - 10, r.max.y - 6};
    dl.PushClipRect(inner_min, inner_max, true);
    bool empty = f.buffer.empty();
    std::string_view text = empty ? f.hint : std::string_view(shown);
    Color32 color = empty ? t.text_faint : t.text;
    float wrap = f.multiline ? inner_max.x - inner_min.x : std::numeric_limits<float>::infinity();
    auto galley = layout_text(text, font, color, wrap);
    // the interface direction sets the alignment; a right-to-left text in a
    // left-to-right interface is still laid out bidirectionally by the layer
    bool right = wc.rtl;
    if (galley) {
        float gx = right ? inner_max.x - galley->size().x : inner_min.x;
        float gy = f.multiline ? inner_min.y : (r.min.y + r.max.y) / 2 - galley->size().y / 2;
        paint_galley(dl, *galley, {gx, gy});
        if (r.focused && !empty) {
            auto cur = galley->pos_from_cursor(gui_text::CCursor{caret});
            dl.AddLine({gx + cur.min.x, gy + cur.min.y}, {gx + cur.min.x, gy + cur.max.y},
                       col(t.text), 1.0F);
        } else if (r.focused) {
            float x = right ? inner_max.x - 1 : inner_min.x;
            dl.AddLine({x, gy}, {x, gy + row_h}, col(t.text), 1.0F);
        }
    }
    dl.PopClipRect();
    if (r.hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    return r;
}

} // namespace quillery::widgets
