#include "compare/compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/siphash.hpp"

namespace quillery::compare {

std::string_view label(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Insertion: return "Inserted";
    case ChangeKind::Deletion: return "Deleted";
    case ChangeKind::Replacement: return "Replaced";
    }
    return "Replaced";
}

std::uint64_t hash(std::string_view text) {
    // The terminator keeps the hash of a word apart from the hash of any
    // message that merely starts with its bytes.
    constexpr std::size_t kOnStack = 64; // most words fit; longer ones allocate
    if (text.size() < kOnStack) {
        std::array<std::uint8_t, kOnStack> buffer;
        if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
        buffer[text.size()] = 0xFF;
        return base::siphash13_64(base::ByteSpan(buffer.data(), text.size() + 1));
    }
    std::vector<std::uint8_t> message(text.begin(), text.end());
    message.push_back(0xFF);
    return base::siphash13_64(message);
}

namespace {

// Whether a word continues the last line box.
bool continues(const Box& box, const Box& word) {
    const double h = word[3] - word[1];
    // fmax gives the other operand when h is NaN; a NaN coordinate in a test
    // itself makes the comparison false, so the word starts a new box.
    const bool same_line = std::fabs(box[1] - word[1]) < 0.5 * std::fmax(h, 1.0);
    const bool close = word[0] - box[2] < 2.0 * std::fmax(h, 4.0);
    const bool not_left = word[0] >= box[0] - 1.0;
    return same_line && close && not_left;
}

// Union of the box with the word; fmin/fmax keep the number where one side is NaN.
void widen(Box& box, const Box& word) {
    box[0] = std::fmin(box[0], word[0]);
    box[1] = std::fmin(box[1], word[1]);
    box[2] = std::fmax(box[2], word[2]);
    box[3] = std::fmax(box[3], word[3]);
}

} // namespace

Side side(std::span<const Word* const> words, const Word* anchor) {
    Side result;
    if (words.empty()) {
        if (anchor) {
            result.at = anchor->rect;
            result.page = anchor->page;
        }
        return result;
    }
    result.page = words.front()->page;
    std::size_t length = words.size() - 1;
    for (const Word* w : words) length += w->text.size();
    result.text.reserve(length);
    for (std::size_t k = 0; k < words.size(); ++k) {
        const Word* w = words[k];
        if (k > 0) result.text += ' ';
        result.text += w->text;
        if (!result.rects.empty() && continues(result.rects.back(), w->rect))
            widen(result.rects.back(), w->rect);
        else
            result.rects.push_back(w->rect);
    }
    return result;
}

Comparison compare(std::span<const Word> old_words, std::span<const Word> new_words) {
    Comparison result;
    result.old_words = old_words.size();
    result.new_words = new_words.size();

    std::vector<std::uint64_t> old_hashes;
    std::vector<std::uint64_t> new_hashes;
    old_hashes.reserve(old_words.size());
    new_hashes.reserve(new_words.size());
    for (const Word& w : old_words) old_hashes.push_back(hash(w.text));
    for (const Word& w : new_words) new_hashes.push_back(hash(w.text));

    std::vector<Op> ops;
    ops.reserve(std::max(old_words.size(), new_words.size()));
    diff(old_hashes, new_hashes, ops, 0);

    // The word at which a run ends in one document: the next word, or the last
    // word at the end, or none in an empty document.
    auto anchor = [](std::span<const Word> words, std::size_t i) -> const Word* {
        if (words.empty()) return nullptr;
        return i < words.size() ? &words[i] : &words.back();
    };

    std::size_t i = 0;
    std::size_t j = 0;
    std::vector<const Word*> old_run;
    std::vector<const Word*> new_run;
    for (std::size_t at = 0; at < ops.size();) {
        if (ops[at] == Op::Equal) {
            ++i;
            ++j;
            ++at;
            continue;
        }
        old_run.clear();
        new_run.clear();
        for (; at < ops.size() && ops[at] != Op::Equal; ++at) {
            if (ops[at] == Op::Delete)
                old_run.push_back(&old_words[i++]);
            else
                new_run.push_back(&new_words[j++]);
        }
        Change change;
        change.kind = old_run.empty()   ? ChangeKind::Insertion
                      : new_run.empty() ? ChangeKind::Deletion
                                        : ChangeKind::Replacement;
        change.old_side = side(old_run, anchor(old_words, i));
        change.new_side = side(new_run, anchor(new_words, j));
        result.changes.push_back(std::move(change));
    }
    return result;
}

} // namespace quillery::compare
