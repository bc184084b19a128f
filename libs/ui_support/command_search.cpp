#include "ui_support/command_search.hpp"

#include <algorithm>
#include <array>

#include "fonts/utf.hpp"
#include "ui_support/search_text.hpp"

namespace quillery::ui_support::search {
namespace {

std::vector<char32_t> chars_of(std::string_view s) {
    std::vector<char32_t> out;
    fonts::utf::for_each(s, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

} // namespace

std::optional<std::int32_t> text_score(std::string_view query, std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto qc = chars_of(query);
    const auto tc = chars_of(text);
    const auto p = static_cast<std::int32_t>(
        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(tc.size()) - static_cast<std::ptrdiff_t>(qc.size()), 0, 200));
    if (text == query) return 10000;
    if (text.starts_with(query)) return 8000 - p;
    const auto tw = words_of(text);
    bool all = true;
    for (std::string_view w : words_of(query)) {
        if (std::none_of(tw.begin(), tw.end(), [&](std::string_view t) { return t.starts_with(w); })) {
            all = false;
            break;
        }
    }
    if (all) return 6000 - p;
    if (text.find(query) != std::string_view::npos) return 4000 - p;
    std::size_t at = 0;
    std::int32_t gap = 0;
    bool any = false;
    for (char32_t c : qc) {
        if (c == U' ' || c == U'\t' || c == U'\n') continue;
        std::size_t j = at;
        while (j < tc.size() && tc[j] != c) ++j;
        if (j == tc.size()) return std::nullopt;
        gap += static_cast<std::int32_t>(j - at);
        at = j + 1;
        any = true;
    }
    if (!any) return std::nullopt;
    return 2000 - p - std::min(gap, 200);
}

std::optional<std::int32_t> Prepared::score(std::string_view q) const {
    std::optional<std::int32_t> best;
    auto take = [&](std::optional<std::int32_t> s) {
        if (s && (!best || *s > *best)) best = s;
    };
    take(text_score(q, title_en));
    take(text_score(q, title_ar));
    for (const std::string& k : keywords)
        if (auto s = text_score(q, k)) take(*s - 400);
    for (const std::string& a : synonyms)
        if (auto s = text_score(q, a)) take(*s - 700);
    if (auto s = text_score(q, detail_en)) take(*s / 3);
    if (auto s = text_score(q, detail_ar)) take(*s / 3);
    return best;
}

Index::Index(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
    prepared_.reserve(entries_.size());
    for (const Entry& e : entries_) {
        Prepared p;
        p.title_en = normalize(e.title.en);
        p.title_ar = normalize(e.title.ar);
        for (const Synonym& row : synonyms()) {
            const bool applies = std::any_of(row.labels.begin(), row.labels.end(), [&](const std::string& l) {
                return l == p.title_en || l == p.title_ar;
            });
            if (applies) p.synonyms.insert(p.synonyms.end(), row.aliases.begin(), row.aliases.end());
        }
        std::sort(p.synonyms.begin(), p.synonyms.end());
        p.synonyms.erase(std::unique(p.synonyms.begin(), p.synonyms.end()), p.synonyms.end());
        p.detail_en = normalize(e.detail.en);
        p.detail_ar = normalize(e.detail.ar);
        for (const std::string& k : e.keywords) p.keywords.push_back(normalize(k));
        prepared_.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) by_id_.emplace(entries_[i].id, i);
}

std::vector<Group> Index::recent_group(std::size_t limit, const std::vector<std::string>& recent) const {
    Group g;
    g.category = Category::Recent;
    std::vector<bool> taken(entries_.size(), false);
    for (const std::string& id : recent) {
        if (g.hits.size() >= limit) break;
        const auto it = by_id_.find(id);
        if (it == by_id_.end() || taken[it->second]) continue;
        taken[it->second] = true;
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(g.hits.size(), 120));
        g.hits.push_back({it->second, 120 - n});
    }
    if (g.hits.empty()) return {};
    return {std::move(g)};
}

std::vector<Group> Index::search(std::string_view query, std::size_t limit,
                                 const std::vector<std::string>& recent) const {
    if (limit == 0) return {};
    const std::string q = normalize(query);
    if (q.empty()) return recent_group(limit, recent);
    if (chars_of(q).size() > MAX_QUERY_CHARS) return {};

    std::vector<std::optional<std::int32_t>> scores(entries_.size());
    std::optional<std::int32_t> best;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        scores[i] = prepared_[i].score(q);
        if (scores[i] && (!best || *scores[i] > *best)) best = scores[i];
    }
    if (!best || *best < 5000) {
        std::vector<std::string> variants;
        for (std::string v : {normalize(qwerty_to_arabic(query)), normalize(arabic_to_qwerty(query))})
            if (!v.empty() && v != q && std::find(variants.begin(), variants.end(), v) == variants.end())
                variants.push_back(std::move(v));
        for (const std::string& v : variants)
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (auto s = prepared_[i].score(v)) scores[i] = std::max(scores[i].value_or(*s - 200), *s - 200);
    }
    std::unordered_map<std::string_view, std::int32_t> boost;
    for (std::size_t pos = 0; pos < recent.size() && pos < RECENT_BOOST_COUNT; ++pos)
        boost.emplace(recent[pos], static_cast<std::int32_t>(RECENT_BOOST_COUNT - pos));

    std::array<std::vector<Hit>, 7> by_category;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!scores[i]) continue;
        std::int32_t s = *scores[i];
        if (const auto b = boost.find(entries_[i].id); b != boost.end()) s += b->second;
        if (!entries_[i].enabled) s -= 600;
        by_category[static_cast<std::size_t>(entries_[i].category) % 7].push_back({i, s});
    }
    std::vector<Group> groups;
    for (std::size_t c = 0; c < by_category.size(); ++c) {
        auto& hits = by_category[c];
        if (hits.empty()) continue;
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.score != b.score ? a.score > b.score : a.entry < b.entry;
        });
        if (hits.size() > limit) hits.resize(limit);
        groups.push_back({std::move(hits), static_cast<Category>(c)});
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const std::int32_t sa = a.hits.front().score, sb = b.hits.front().score;
        return sa != sb ? sa > sb : a.category < b.category;
    });
    return groups;
}

} // namespace quillery::ui_support::search
