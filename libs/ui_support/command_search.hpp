// Bilingual command search: ranks the caller's entries (tools, commands,
// menus, help, settings, files) against what the user typed, in English or
// Arabic, tolerating case, Arabic letter variants and marks, partial words,
// loose letter sequences, aliases from the built-in vocabulary and text typed
// on the other keyboard layout; recently used entries rise, disabled ones
// sink, and hits come back grouped by category.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillery::ui_support::search {

struct Bilingual {
    std::string en;
    std::string ar;
};

enum class Category : std::uint8_t { Tools = 0, Commands, Menus, Help, Settings, Files, Recent };

struct Entry {
    std::string id;
    Bilingual title;
    Bilingual detail;
    std::vector<std::string> keywords;
    std::string shortcut;
    std::string icon;
    bool enabled = true;
    Category category = Category::Commands;
};

struct Hit {
    std::size_t entry = 0;
    std::int32_t score = 0;
    bool operator==(const Hit&) const = default;
};

struct Group {
    std::vector<Hit> hits;
    Category category = Category::Commands;
};

// The longest folded query that is searched at all.
inline constexpr std::size_t MAX_QUERY_CHARS = 512;
// Recent ids beyond this many give no lift.
inline constexpr std::size_t RECENT_BOOST_COUNT = 120;

std::optional<std::int32_t> text_score(std::string_view query, std::string_view text);

struct Prepared {
    std::string title_en, title_ar, detail_en, detail_ar;
    std::vector<std::string> keywords;
    std::vector<std::string> synonyms;

    std::optional<std::int32_t> score(std::string_view query) const;
};

class Index {
public:
    explicit Index(std::vector<Entry> entries);

    std::vector<Group> search(std::string_view query, std::size_t limit,
                              const std::vector<std::string>& recent) const;
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Prepared>& prepared() const { return prepared_; }

private:
    std::vector<Group> recent_group(std::size_t limit, const std::vector<std::string>& recent) const;

    std::vector<Entry> entries_;
    std::vector<Prepared> prepared_;
    std::unordered_map<std::string, std::size_t> by_id_;
};

} // namespace quillery::ui_support::search
