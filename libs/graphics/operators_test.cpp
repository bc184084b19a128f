#include "graphics/operators.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/reader.hpp"

namespace quillery::graphics {
namespace {

base::ByteSpan span(std::string_view s) {
    return base::as_span(s);
}

// A readable summary of one operator: name, then its typed operands.
std::string describe(const Operator& op, base::ByteSpan window) {
    std::string out(op.kind == OpKind::Other ? "other:" + op.keyword
                                             : std::string(op_name(op.kind)));
    auto add = [&](const std::string& s) { out += " " + s; };
    auto number = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    switch (op.kind) {
    case OpKind::cm:
    case OpKind::c:
    case OpKind::Tm:
    case OpKind::d1:
        for (int k = 0; k < 6; ++k) add(number(op.num[k]));
        break;
    case OpKind::m:
    case OpKind::l:
    case OpKind::Td:
    case OpKind::TD:
    case OpKind::d0:
        for (int k = 0; k < 2; ++k) add(number(op.num[k]));
        break;
    case OpKind::re:
    case OpKind::v:
    case OpKind::y:
    case OpKind::k:
    case OpKind::K:
        for (int k = 0; k < 4; ++k) add(number(op.num[k]));
        break;
    case OpKind::rg:
    case OpKind::RG:
        for (int k = 0; k < 3; ++k) add(number(op.num[k]));
        break;
    case OpKind::w:
    case OpKind::g:
    case OpKind::G:
    case OpKind::Tr:
    case OpKind::Tc: add(number(op.num[0])); break;
    case OpKind::Tf: add("/" + op.name + " " + number(op.num[0])); break;
    case OpKind::gs:
    case OpKind::cs:
    case OpKind::CS:
    case OpKind::Do:
    case OpKind::sh:
    case OpKind::BMC:
    case OpKind::MP: add("/" + op.name); break;
    case OpKind::sc:
    case OpKind::SC:
    case OpKind::scn:
    case OpKind::SCN:
        for (int k = 0; k < op.component_count; ++k) add(number(op.components[k]));
        if (op.has_name) add("/" + op.name);
        break;
    case OpKind::Tj:
    case OpKind::quote: add("(" + op.text + ")"); break;
    case OpKind::TJ: add("[" + std::to_string(op.object.as_array()->size()) + "]"); break;
    case OpKind::BDC:
    case OpKind::DP:
        add("/" + op.name +
            (op.object.as_dict() ? " <<>>" : " /" + std::string(*op.object.as_name())));
        break;
    case OpKind::BI: {
        add(std::to_string(op.image_dict.size()) + "keys");
        add(std::string(reinterpret_cast<const char*>(window.data() + op.image_data.start),
                        op.image_data.end - op.image_data.start));
        break;
    }
    default: break;
    }
    return out;
}

struct ReadAll {
    std::vector<std::string> ops;
    OperatorReader::Stop stop = OperatorReader::Stop::None;
};

ReadAll read_all(std::string_view content) {
    ReadAll out;
    OperatorReader reader(span(content), true);
    Operator op;
    while (reader.next(op)) out.ops.push_back(describe(op, span(content)));
    out.stop = reader.stop();
    return out;
}

// The same bytes fed in windows cut at the given points, the way the page
// driver does: unconsumed bytes are kept and more appended.
ReadAll read_windowed(std::string_view content, std::vector<std::size_t> cuts) {
    ReadAll out;
    std::string window;
    std::size_t fed = 0;
    cuts.push_back(content.size());
    std::size_t next_cut = 0;
    for (;;) {
        while (next_cut < cuts.size() && cuts[next_cut] <= fed) ++next_cut;
        const std::size_t to = next_cut < cuts.size() ? cuts[next_cut] : content.size();
        window.append(content.substr(fed, to - fed));
        fed = to;
        const bool exhausted = fed >= content.size();
        OperatorReader reader(span(window), exhausted);
        Operator op;
        while (reader.next(op)) out.ops.push_back(describe(op, span(window)));
        out.stop = reader.stop();
        if (reader.stop() != OperatorReader::Stop::NeedMore || exhausted) break;
        window.erase(0, reader.consumed());
    }
    return out;
}

TEST(OperatorReader, TypedOperandsAndMatching) {
    const auto r = read_all("q 1 0 0 1 10 20 cm 0.5 w /GS0 gs 1 0 0 rg 0 0 100 50 re f Q "
                            "BT /F1 12 Tf 3 Tr 1 2 Td (Hi) Tj [(a) -250 (b)] TJ ET "
                            "/Span <</MCID 3>> BDC EMC /P /MC0 BDC EMC "
                            "/CS0 cs 0.1 0.2 0.3 sc 0.5 /P0 scn /P1 scn");
    const std::vector<std::string> want = {"q",
                                           "cm 1 0 0 1 10 20",
                                           "w 0.5",
                                           "gs /GS0",
                                           "rg 1 0 0",
                                           "re 0 0 100 50",
                                           "f",
                                           "Q",
                                           "BT",
                                           "Tf /F1 12",
                                           "Tr 3",
                                           "Td 1 2",
                                           "Tj (Hi)",
                                           "TJ [3]",
                                           "ET",
                                           "BDC /Span <<>>",
                                           "EMC",
                                           "BDC /P /MC0",
                                           "EMC",
                                           "cs /CS0",
                                           "sc 0.1 0.2 0.3",
                                           "scn 0.5 /P0",
                                           "scn /P1"};
    EXPECT_EQ(r.ops, want);
    EXPECT_EQ(r.stop, OperatorReader::Stop::End);
}

TEST(OperatorReader, ExtraOperandsAreDroppedMissingOnesMakeOther) {
    const auto r = read_all("9 1 2 m 5 w (x) 7 g /N rg (s) Tz foo 1 BT");
    const std::vector<std::string> want = {"m 1 2",    "w 5",       "g 7", "other:rg",
                                           "other:Tz", "other:foo", "BT"};
    EXPECT_EQ(r.ops, want);
}

TEST(OperatorReader, MalformedPathOperatorEndsTheReading) {
    for (const char* content : {"0 0 m 1 l 5 5 l S", "0 0 m (a) 2 l S", "0 0 m 1 2 3 re f"}) {
        const auto r = read_all(content);
        EXPECT_EQ(r.stop, OperatorReader::Stop::MalformedPath) << content;
        ASSERT_EQ(r.ops.size(), 1u) << content;
        EXPECT_EQ(r.ops[0], "m 0 0");
    }
    // Other operators with bad operands are only Other.
    const auto ok = read_all("(x) w 1 w");
    EXPECT_EQ(ok.ops, (std::vector<std::string>{"other:w", "w 1"}));
}

TEST(OperatorReader, NumbersNamesAndStrings) {
    const auto r = read_all("-.5 g +3. w 1e2 Tc 1.2.3 G /A#20B cs (a\\)b\\053\\\r\nc) Tj "
                            "<48 65 6c6C 6> Tj (nested (paren)) Tj");
    const std::vector<std::string> want = {
        "g -0.5",  "w 3",        "Tc 100",     "G 1.2",
        "cs /A B", "Tj (a)b+c)", "Tj (Hell`)", "Tj (nested (paren))"};
    EXPECT_EQ(r.ops, want);
}

TEST(OperatorReader, InlineImageExtents) {
    struct Case {
        const char* name;
        std::string content;
        std::string want;
    };
    const std::vector<Case> cases = {
        // Computed length: the data holds "EI" itself.
        {"computed", "BI /W 2 /H 1 /CS /G /BPC 8 ID EI\nEI Q", "BI 4keys EI|Q"},
        {"declared", "BI /W 9 /H 9 /F /Fl /L 4 ID \x01\x02\x03\x04 EI Q",
         "BI 4keys \x01\x02\x03\x04|Q"},
        // Scanned: EI followed by binary bytes is data.
        {"scanned", "BI /W 9 /H 9 /F /DCT ID ab EI \xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8 cd EI Q",
         "BI 3keys ab EI \xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8 cd|Q"},
        {"ascii hex", "BI /W 1 /H 1 /F /AHx ID 0A1B>EI Q", "BI 3keys 0A1B>|Q"},
        {"to the end", "BI /W 1 /H 1 /F /DCT ID abc", "BI 3keys abc"},
        {"broken dictionary", "BI /W ( ID x EI Q", "other:BI|Q"},
    };
    for (const auto& c : cases) {
        const auto r = read_all(c.content);
        std::string joined;
        for (const auto& s : r.ops) joined += (joined.empty() ? "" : "|") + s;
        EXPECT_EQ(joined, c.want) << c.name;
    }
}

TEST(OperatorReader, WindowsCutAnywhereGiveTheSameOperators) {
    const std::string content =
        "q 1 0 0 1 10.25 20 cm /GS0 gs [3 1] 0 d 0 0 m 100 100 l S % comment here\n"
        "BT /F1 12 Tf [(Hello) -250.5 (World)] TJ (esc\\)aped) Tj ET "
        "/Span <</ActualText (abc) /MCID 3 /Nested << /A [1 2 <41>] >> >> BDC EMC "
        "BI /W 2 /H 1 /CS /G /BPC 8 ID EI\nEI "
        "BI /W 9 /H 9 /F /DCT ID ab EI \xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8 cd EI "
        "true false null 1 2 3 4 k Q";
    const auto whole = read_all(content);
    ASSERT_EQ(whole.stop, OperatorReader::Stop::End);
    for (std::size_t cut = 0; cut <= content.size(); ++cut) {
        const auto windowed = read_windowed(content, {cut});
        EXPECT_EQ(windowed.ops, whole.ops) << "cut at " << cut;
    }
    std::vector<std::size_t> every;
    for (std::size_t k = 1; k < content.size(); ++k) every.push_back(k);
    EXPECT_EQ(read_windowed(content, every).ops, whole.ops);
}

TEST(OperatorReader, NeedMoreKeepsTheIncompleteOperator) {
    const std::string content = "1 0 0 RG 10 20 m 30 4";
    OperatorReader reader(span(content), false);
    Operator op;
    ASSERT_TRUE(reader.next(op));
    ASSERT_TRUE(reader.next(op));
    EXPECT_FALSE(reader.next(op));
    EXPECT_EQ(reader.stop(), OperatorReader::Stop::NeedMore);
    EXPECT_EQ(content.substr(reader.consumed()), " 30 4");
}

TEST(OperatorReader, PendingOperandsAreBounded) {
    std::string content;
    for (std::size_t k = 0; k < 10 * max_pending_operands; ++k) content += "1 ";
    content += "2 3 m";
    const auto r = read_all(content);
    EXPECT_EQ(r.ops, std::vector<std::string>{"m 2 3"});
    // A colour operator with more components than any space has is Other.
    std::string colours;
    for (std::size_t k = 0; k <= max_color_operands; ++k) colours += "0.5 ";
    EXPECT_EQ(read_all(colours + "sc").ops, std::vector<std::string>{"other:sc"});
    colours.resize(colours.size() - 4);
    EXPECT_EQ(read_all(colours + "sc").ops.size(), 1u);
}

TEST(OperatorReader, ConfirmsInlineImagesForTheContentReader) {
    const std::string content = "q BI /W 2 /H 1 /CS /G /BPC 8 ID EI\nEI Q";
    const content::Parsed unconnected = content::parse_with_limit(span(content), content::no_limit);
    const content::Parsed connected =
        content::parse_with_limit(span(content), content::no_limit, inline_image_confirmation());
    EXPECT_EQ(unconnected.ambiguous_images, 1u);
    EXPECT_EQ(connected.ambiguous_images, 0u);
    ASSERT_EQ(connected.ops.size(), 3u);
    ASSERT_TRUE(connected.ops[1].image);
    EXPECT_EQ(std::string(connected.ops[1].image->data.begin(), connected.ops[1].image->data.end()),
              "EI");
    EXPECT_EQ(connected.ops[2].keyword, "Q");
}

} // namespace
} // namespace quillery::graphics
