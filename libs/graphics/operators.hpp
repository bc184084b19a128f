// The typed content-operator reader of the page interpreter: one operator at
// a time with its operands already matched to it, read from a window of
// content bytes that may end in the middle of an operator.
//
//   OperatorReader reader(window, /*exhausted=*/false);
//   Operator op;
//   while (reader.next(op)) { ... op.kind, op.num[0], op.name ... }
//   if (reader.stop() == OperatorReader::Stop::NeedMore)
//       keep window[reader.consumed()...] and append more content
//
// Matching: an operator takes the last operands before it that its form
// needs; earlier extra operands are dropped. Too few operands, or one of the
// wrong type, makes it `Other`, except for the path-construction operators
// (m, l, c, v, y, re), where it ends the reading (Stop::MalformedPath).
// BI ... ID ... EI arrives as one operator with the image's dictionary and
// its data as a range of the window.
//
// The result never depends on where the windows were cut: whenever what
// follows could change an operator (a token touching the end, an unterminated
// string or array, an inline image without its end), the reader stops and
// asks for more instead of deciding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "content/inline_image.hpp"
#include "content/op.hpp"
#include "cos/object.hpp"

namespace quillery::graphics {

enum class OpKind : std::uint8_t {
    BX,
    EX,
    q,
    Q,
    cm,
    w,
    J,
    j,
    M,
    d,
    ri,
    i,
    gs,
    m,
    l,
    c,
    v,
    y,
    h,
    re,
    S,
    s,
    f,
    F,
    f_star,
    B,
    B_star,
    b,
    b_star,
    n,
    W,
    W_star,
    CS,
    cs,
    SC,
    SCN,
    sc,
    scn,
    G,
    g,
    RG,
    rg,
    K,
    k,
    sh,
    Do,
    BI,
    Tc,
    Tw,
    Tz,
    TL,
    Tf,
    Tr,
    Ts,
    BT,
    ET,
    Td,
    TD,
    Tm,
    T_star,
    Tj,
    quote,
    double_quote,
    TJ,
    d0,
    d1,
    MP,
    DP,
    BMC,
    BDC,
    EMC,
    Other,
};

// The operator as written in content ("f*", "'", ...); "other" for Other.
std::string_view op_name(OpKind kind);

// Colour components one SC/SCN-family operator carries: a DeviceN space has
// at most 32 colourants, so more can never be meaningful.
inline constexpr std::size_t max_color_operands = 32;
// Operands waiting for their operator: past this many the oldest run is
// dropped, so hostile input cannot pin memory (no operator takes more than
// max_color_operands + 1).
inline constexpr std::size_t max_pending_operands = 64;
// Bytes after a scanned inline-image "EI" that must look like content (no
// byte at or above 0x80): binary image data rarely holds "EI" followed by
// plain text.
inline constexpr std::size_t inline_image_lookahead = 8;

struct Operator {
    OpKind kind = OpKind::Other;
    // Fixed-count numeric operands in order (cm, m, re, Td, Tf's size as
    // num[0], d's phase as num[0], the two numbers of the double quote, ...).
    std::array<double, 6> num{};
    // SC, SCN, sc, scn: the numeric operands (at most max_color_operands).
    std::array<float, max_color_operands> components{};
    std::uint8_t component_count = 0;
    // gs, CS, cs, sh, Do, ri, Tf: the name; SCN/scn: the pattern name (empty
    // when none, see has_name); MP, DP, BMC, BDC: the tag.
    std::string name;
    bool has_name = false;
    // Tj, ' and ": the string's bytes.
    std::string text;
    // TJ: the array; d: the dash array; DP and BDC: the properties (a Name
    // or a Dict).
    cos::Object object;
    // BI: the dictionary (keys as written) and the data as a range of the
    // window.
    cos::Dict image_dict;
    content::ByteRange image_data;
    // The keyword as written (for Other: the unknown or mismatched keyword).
    std::string keyword;
    // From the first operand used (the keyword when none) to just after the
    // keyword ("EI" for an inline image), in the window.
    std::size_t start = 0;
    std::size_t end = 0;
};

class OperatorReader {
public:
    enum class Stop : std::uint8_t {
        None,          // still reading
        End,           // the bytes are read to the end
        NeedMore,      // the window ends inside an operator; more may follow
        MalformedPath, // a path-construction operator with unusable operands
    };

    // `exhausted`: no content follows the window.
    OperatorReader(base::ByteSpan window, bool exhausted);

    // The next operator; false at a stop.
    bool next(Operator& out);

    Stop stop() const { return stop_; }
    // Bytes of the window fully used: everything before this offset belongs
    // to operators already returned (or to white space, comments and
    // dropped operands).
    std::size_t consumed() const { return consumed_; }
    // The window (inline image data ranges refer into it).
    base::ByteSpan window() const { return bytes_; }

private:
    struct Operand {
        enum Type : std::uint8_t { Number, Name, String, Composite, Bool, Null, Bad };
        Type type = Bad;
        double number = 0;
        std::uint32_t slot = 0; // into names_/strings_ or objects_
        std::size_t start = 0;
    };
    enum class Read : std::uint8_t { Ok, Stopped };

    Read read_operand_or_keyword(Operator& out, bool& produced);
    bool finish_keyword(std::string_view keyword, std::size_t kw_start, std::size_t kw_end,
                        Operator& out);
    bool match(OpKind kind, Operator& out);
    bool read_inline_image(std::size_t bi_start, std::size_t after_bi, Operator& out);
    void push(Operand operand);
    std::string& next_string_slot(std::uint32_t& slot);
    void need_more();
    void drop_pending(std::size_t until);

    base::ByteSpan bytes_;
    bool exhausted_ = false;
    std::size_t pos_ = 0;
    std::size_t consumed_ = 0;
    Stop stop_ = Stop::None;
    std::vector<Operand> pending_;
    std::vector<std::string> strings_;
    std::size_t strings_used_ = 0;
    std::vector<cos::Object> objects_;
};

// The interpreter reader's reading of the first instruction of content that
// starts with "BI", for the content component's inline-image confirmation:
// connect it to content::Ops so that the extents our interpreter uses decide
// there too.
content::InstructionReader inline_image_confirmation();

} // namespace quillery::graphics
