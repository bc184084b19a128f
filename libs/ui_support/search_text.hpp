// Text services of the bilingual command search: the folding every match
// compares in, the two keyboard-layout conversions (text typed while the other
// of the US QWERTY and Arabic layouts was active), and the built-in vocabulary
// of English and Arabic aliases of tool and command labels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillery::ui_support::search {

// Lower-case words of letters and digits separated by single spaces: Arabic
// marks, tatweel and bidi controls vanish, Arabic letter variants and digits fold.
std::string normalize(std::string_view text);
std::string qwerty_to_arabic(std::string_view text);
std::string arabic_to_qwerty(std::string_view text);

struct Synonym {
    std::vector<std::string> labels;  // folded canonical labels
    std::vector<std::string> aliases; // folded English aliases, then Arabic ones
};

// The vocabulary, parsed once on first use from the embedded text.
const std::vector<Synonym>& synonyms();
// The parse of one vocabulary text (rows of three tab-separated fields).
std::vector<Synonym> parse_vocabulary(std::string_view text);

} // namespace quillery::ui_support::search
