#include "content/pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::content {
namespace {

std::vector<ByteVector> vectors(std::initializer_list<std::string_view> parts) {
    std::vector<ByteVector> out;
    for (const std::string_view p : parts) out.push_back(base::to_vector(p));
    return out;
}

std::vector<std::string> texts(const std::vector<ByteVector>& parts) {
    std::vector<std::string> out;
    for (const ByteVector& p : parts) out.emplace_back(p.begin(), p.end());
    return out;
}

Pieces q_and_big_q() {
    return Pieces::join(vectors({"q", "Q"}));
}

Edit edit(std::size_t start, std::size_t end, std::string_view bytes) {
    return Edit{{start, end}, base::to_vector(bytes)};
}

TEST(Pieces, JoinAddsOneSeparatorPerPiece) {
    const Pieces p = q_and_big_q();
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), "q Q ");
    EXPECT_EQ(p.ends, (std::vector<std::size_t>{2, 4}));
    const std::vector<ByteSpan> spans{base::as_span("ab"), base::as_span("")};
    const Pieces borrowed = Pieces::join(spans);
    EXPECT_EQ(borrowed.ends, (std::vector<std::size_t>{3, 4}));
    const Pieces none = Pieces::join(std::vector<ByteVector>{});
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_TRUE(none.ends.empty());
}

TEST(Pieces, PieceOf) {
    const Pieces p = q_and_big_q();
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 0}, {2, 1},
                                                         {3, 1}, {4, 1}, {100, 1}};
    for (const auto& [offset, piece] : cases) EXPECT_EQ(p.piece_of(offset), piece) << offset;
    EXPECT_EQ(Pieces{}.piece_of(7), 0u);
}

TEST(Pieces, Splice) {
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no edits", {}, {"q", "Q"}});
    cases.push_back({"two replacements", {edit(0, 1, "Q"), edit(2, 3, "q")}, {"Q", "q"}});
    cases.push_back({"insertion at a piece start", {edit(2, 2, "x ")}, {"q", "x Q"}});
    cases.push_back({"insertion at a separator", {edit(1, 1, " x")}, {"q x", "Q"}});
    cases.push_back({"deletion over the separator", {edit(1, 3, "")}, {"q", ""}});
    cases.push_back({"replacement over both pieces", {edit(0, 3, "BT")}, {"BT", ""}});
    // The second edit starts before the mark: it inserts at the mark and
    // removes nothing.
    cases.push_back({"edits in reverse order", {edit(2, 3, "A"), edit(0, 1, "B")}, {"q", "AB"}});
    cases.push_back({"offsets past the end", {edit(50, 60, "x")}, {"q", "Qx"}});
    cases.push_back({"empty range and bytes", {edit(1, 1, "")}, {"q", "Q"}});
    for (Case& c : cases) {
        EXPECT_EQ(texts(q_and_big_q().splice(std::move(c.edits))), c.expected) << c.what;
    }
    EXPECT_TRUE(Pieces{}.splice({edit(0, 1, "x")}).empty());
}

// The usual round: join, read, replace one operation, splice back.
TEST(Pieces, ReplacingAnOperationKeepsEveryOtherByte) {
    const Pieces p = Pieces::join(vectors({"q 1 0 0 1 5 5", "cm\n% keep\nBT ET Q"}));
    const Parsed parsed = parse_pieces(p);
    ASSERT_EQ(parsed.skipped, 0u);
    ASSERT_EQ(parsed.ops.size(), 5u);
    const Op& cm = parsed.ops[1];
    ASSERT_EQ(cm.keyword, "cm");
    ByteVector replacement;
    write_op(Op("cm", {cos::Object(2), cos::Object(0), cos::Object(0), cos::Object(2),
                       cos::Object(0), cos::Object(0)}),
             replacement);
    const auto out = texts(p.splice({Edit{cm.range, replacement}}));
    EXPECT_EQ(out, (std::vector<std::string>{"q 2 0 0 2 0 0 cm\n", "\n% keep\nBT ET Q"}));
}

TEST(Pieces, CommentEdges) {
    struct Case {
        const char* what;
        std::vector<ByteVector> pieces;
        std::vector<CommentEdge> edges;
        std::size_t ops;
    };
    const Case cases[] = {
        {"comment runs into the next piece",
         vectors({"%c", "5 w\n"}),
         {{false, true}, {true, false}},
         0},
        {"comment runs to the end", vectors({"%c", "5 w"}), {{false, true}, {true, true}}, 0},
        {"comment ended by a line feed",
         vectors({"%c\n", "5 w"}),
         {{false, false}, {false, false}},
         1},
        {"comment ended by a carriage return",
         vectors({"q %c\r", "Q"}),
         {{false, false}, {false, false}},
         2},
        {"three pieces, the middle one all comment",
         vectors({"q %a", "%b", "Q"}),
         {{false, true}, {true, true}, {true, true}},
         1},
        {"comment after white space in a later piece",
         vectors({"q", "  %x", "Q\n"}),
         {{false, false}, {false, true}, {true, false}},
         1},
    };
    for (const Case& c : cases) {
        const Pieces p = Pieces::join(c.pieces);
        const Parsed parsed = parse_pieces(p);
        EXPECT_EQ(parsed.edges, c.edges) << c.what;
        EXPECT_EQ(parsed.ops.size(), c.ops) << c.what;
        EXPECT_EQ(p.comment_edges(parsed), c.edges) << c.what;
    }
}

TEST(Pieces, CommentEdgesFillUpToThePieces) {
    const Pieces p = Pieces::join(vectors({"q", "Q", "q"}));
    const Parsed plain = parse_with_limit(p.bytes, no_limit);
    EXPECT_TRUE(plain.edges.empty());
    EXPECT_EQ(p.comment_edges(plain), std::vector<CommentEdge>(3));
    Parsed longer;
    longer.edges.resize(5, CommentEdge{true, false});
    EXPECT_EQ(p.comment_edges(longer).size(), 5u);
}

} // namespace
} // namespace quillery::content
