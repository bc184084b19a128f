// The search form of page text: Arabic presentation forms and letter
// variants, Arabic-Indic digits, tatweel and (optionally) diacritics and
// letter case folded away, every folded character linked to the glyphs that
// produced it. A page's folded text is built once per set of options and
// shared by every copy of the page text and every thread that searches it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace quillery::text {

struct PageText;

// A half-open range of glyph indices of a page text.
struct SourceRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const SourceRange&) const = default;
};

// One character in the course of folding; no source for characters no glyph
// produced (separators between glyphs, every character of a query).
struct Mapped {
    std::optional<SourceRange> source;
    char32_t ch = 0;
    bool operator==(const Mapped&) const = default;
};

// The search form of one page for one set of options: `sources[k]` holds the
// glyphs that produced `folded[k]`. Immutable once built.
struct Index {
    std::vector<char32_t> folded;
    std::vector<std::optional<SourceRange>> sources;
};

using SharedIndex = std::shared_ptr<const Index>;

// The page's folded indices, one slot per set of options, behind a
// reader-writer lock; copies of the handle share one cache.
class SearchCache {
public:
    SearchCache();

    // The page's folded index for these options, built on the first request
    // (outside the lock) and kept while the page's text stays the same.
    SharedIndex index(const PageText& page, bool match_case, bool match_diacritics) const;

    // Which slots are filled (slot = 2 * match_case + match_diacritics); for tests.
    std::array<bool, 4> filled() const;

private:
    struct Cached {
        std::array<SharedIndex, 4> slots;
        std::uint64_t fingerprint = 0;
    };
    struct State {
        mutable std::shared_mutex lock;
        Cached cached;
    };
    std::shared_ptr<State> state_;
};

} // namespace quillery::text
