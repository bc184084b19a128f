// Folding text into its search form, for page text and queries alike.
#pragma once

#include <cstdint>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

// The letter and digit folding: alef forms to alef, ta marbuta to heh, alef
// maksura to yeh, Arabic-Indic digits and separators to ASCII. Every other
// character is itself.
char32_t folded_char(char32_t c);

// Arabic script for folding: U+0600..06FF, U+0750..077F, U+08A0..08FF,
// U+FB50..FDFF, U+FE70..FEFF.
bool is_arabic_script(char32_t c);

// An Arabic mark that folding drops unless diacritics must match.
bool is_arabic_mark(char32_t c);

// NFKC of the characters, each output character carrying the source of the
// input characters it came from (a composite covers both sources).
std::vector<Mapped> nfkc(std::vector<Mapped> in);

// The search form of the characters: Arabic runs normalised, letters and
// digits folded, tatweel and (without `match_diacritics`) Arabic marks
// dropped into the previous character's source, whitespace runs made one
// space, and (without `match_case`) letter case folded.
Index fold_for_search(const std::vector<Mapped>& in, bool match_case, bool match_diacritics);

// The page's characters in glyph order, a space without source between
// glyphs that a space or a line change separates.
std::vector<Mapped> page_characters(const PageText& page);

// SipHash-1-3 of the page's line ids, space flags and glyph texts.
std::uint64_t text_fingerprint(const PageText& page);

} // namespace quillery::text
