// The registries of display text: interface strings of a right-to-left
// interface that were already put into visual order (bidi_display.hpp). The
// rewrap step of the interface (ui_support) rewraps only texts found here, so
// file names and user text are never touched.
//
// Two process-wide sets, each behind its own mutex, never locked together:
// the static one (catalogue translations, fixed composed labels) only grows;
// the dynamic one (texts filled in at run time) holds at most
// DYNAMIC_TEXT_LIMIT texts and is emptied when a new text would pass it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillery::i18n {

// Texts composed every frame (counts, names) must not grow the set without bound.
inline constexpr std::size_t DYNAMIC_TEXT_LIMIT = 4096;

// The rewrap step's right-to-left test (the presentation forms up to U+FEFF).
bool has_rtl_for_rewrap(std::string_view text);

void register_display_text(std::string_view text);
void register_dynamic_text(std::string_view text);
bool is_display_text(std::string_view text);
std::size_t dynamic_text_count();

} // namespace quillery::i18n
