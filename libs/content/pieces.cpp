#include "content/pieces.hpp"

#include <algorithm>

namespace quillery::content {

namespace {

template <class Piece>
Pieces join_all(std::span<const Piece> pieces) {
    Pieces out;
    std::size_t total = 0;
    for (const Piece& p : pieces) total += p.size() + 1;
    out.bytes.reserve(total);
    out.ends.reserve(pieces.size());
    for (const Piece& p : pieces) {
        out.bytes.insert(out.bytes.end(), p.begin(), p.end());
        out.bytes.push_back(' ');
        out.ends.push_back(out.bytes.size());
    }
    return out;
}

} // namespace

Pieces Pieces::join(std::span<const ByteVector> pieces) {
    return join_all(pieces);
}

Pieces Pieces::join(std::span<const ByteSpan> pieces) {
    return join_all(pieces);
}

std::size_t Pieces::piece_of(std::size_t offset) const {
    if (ends.empty()) return 0;
    const auto at_or_before = std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin();
    return std::min(static_cast<std::size_t>(at_or_before), ends.size() - 1);
}

std::vector<CommentEdge> Pieces::comment_edges(const Parsed& parsed) const {
    std::vector<CommentEdge> out = parsed.edges;
    if (out.size() < ends.size()) out.resize(ends.size());
    return out;
}

std::vector<ByteVector> Pieces::splice(std::vector<Edit> edits) const {
    const std::size_t count = ends.size();
    const std::size_t length = bytes.size();
    std::vector<ByteVector> out(count);
    // The piece's own bytes, without its separator, within the joined bytes.
    const auto own = [&](std::size_t p) {
        const std::size_t start = std::min(p == 0 ? 0 : ends[p - 1], length);
        const std::size_t end = std::min(ends[p] == 0 ? 0 : ends[p] - 1, length);
        return ByteRange{start, std::max(start, end)};
    };
    for (std::size_t p = 0; p < count; ++p) {
        const ByteRange r = own(p);
        out[p].reserve(r.end - r.start);
    }
    const auto copy = [&](std::size_t from, std::size_t to) {
        if (to <= from || count == 0) return;
        for (std::size_t p = piece_of(from); p < count; ++p) {
            const ByteRange r = own(p);
            if (r.start >= to) break;
            const std::size_t a = std::max(from, r.start);
            const std::size_t b = std::min(to, r.end);
            if (a < b) {
                out[p].insert(out[p].end(), bytes.begin() + static_cast<std::ptrdiff_t>(a),
                              bytes.begin() + static_cast<std::ptrdiff_t>(b));
            }
        }
    };

    std::size_t mark = 0;
    for (Edit& edit : edits) {
        const std::size_t s = std::max(mark, std::min(edit.range.start, length));
        copy(mark, s);
        if (!edit.bytes.empty() && count > 0) {
            ByteVector& target = out[piece_of(s)];
            target.insert(target.end(), edit.bytes.begin(), edit.bytes.end());
        }
        mark = std::max(s, std::min(edit.range.end, length));
    }
    copy(mark, length);
    return out;
}

Parsed parse_pieces(const Pieces& pieces, const InstructionReader& reader) {
    return parse_pieces(pieces.bytes, pieces.ends, reader);
}

} // namespace quillery::content
