#include "graphics/operators.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "content/syntax.hpp"
#include "cos/parser.hpp"

namespace quillery::graphics {

using content::syntax::byte_classes;
using content::syntax::ends_token;
using content::syntax::is_white;

namespace {

constexpr std::uint32_t pack(std::string_view s) {
    std::uint32_t v = static_cast<std::uint32_t>(s.size()) << 24;
    for (std::size_t k = 0; k < s.size() && k < 3; ++k)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[k])) << (16 - 8 * k);
    return v;
}

struct KindName {
    OpKind kind;
    std::string_view name;
};

constexpr KindName kind_names[] = {
    {OpKind::BX, "BX"},     {OpKind::EX, "EX"},     {OpKind::q, "q"},
    {OpKind::Q, "Q"},       {OpKind::cm, "cm"},     {OpKind::w, "w"},
    {OpKind::J, "J"},       {OpKind::j, "j"},       {OpKind::M, "M"},
    {OpKind::d, "d"},       {OpKind::ri, "ri"},     {OpKind::i, "i"},
    {OpKind::gs, "gs"},     {OpKind::m, "m"},       {OpKind::l, "l"},
    {OpKind::c, "c"},       {OpKind::v, "v"},       {OpKind::y, "y"},
    {OpKind::h, "h"},       {OpKind::re, "re"},     {OpKind::S, "S"},
    {OpKind::s, "s"},       {OpKind::f, "f"},       {OpKind::F, "F"},
    {OpKind::f_star, "f*"}, {OpKind::B, "B"},       {OpKind::B_star, "B*"},
    {OpKind::b, "b"},       {OpKind::b_star, "b*"}, {OpKind::n, "n"},
    {OpKind::W, "W"},       {OpKind::W_star, "W*"}, {OpKind::CS, "CS"},
    {OpKind::cs, "cs"},     {OpKind::SC, "SC"},     {OpKind::SCN, "SCN"},
    {OpKind::sc, "sc"},     {OpKind::scn, "scn"},   {OpKind::G, "G"},
    {OpKind::g, "g"},       {OpKind::RG, "RG"},     {OpKind::rg, "rg"},
    {OpKind::K, "K"},       {OpKind::k, "k"},       {OpKind::sh, "sh"},
    {OpKind::Do, "Do"},     {OpKind::BI, "BI"},     {OpKind::Tc, "Tc"},
    {OpKind::Tw, "Tw"},     {OpKind::Tz, "Tz"},     {OpKind::TL, "TL"},
    {OpKind::Tf, "Tf"},     {OpKind::Tr, "Tr"},     {OpKind::Ts, "Ts"},
    {OpKind::BT, "BT"},     {OpKind::ET, "ET"},     {OpKind::Td, "Td"},
    {OpKind::TD, "TD"},     {OpKind::Tm, "Tm"},     {OpKind::T_star, "T*"},
    {OpKind::Tj, "Tj"},     {OpKind::quote, "'"},   {OpKind::double_quote, "\""},
    {OpKind::TJ, "TJ"},     {OpKind::d0, "d0"},     {OpKind::d1, "d1"},
    {OpKind::MP, "MP"},     {OpKind::DP, "DP"},     {OpKind::BMC, "BMC"},
    {OpKind::BDC, "BDC"},   {OpKind::EMC, "EMC"},
};

OpKind lookup(std::string_view kw) {
    if (kw.size() > 3) return OpKind::Other;
    switch (pack(kw)) {
#define QOP(text, kind)                                                                            \
    case pack(text): return OpKind::kind;
        QOP("BX", BX)
        QOP("EX", EX)
        QOP("q", q)
        QOP("Q", Q) QOP("cm", cm) QOP("w", w) QOP("J", J) QOP("j", j) QOP("M", M) QOP("d", d) QOP(
            "ri", ri) QOP("i", i) QOP("gs", gs) QOP("m", m) QOP("l", l) QOP("c", c) QOP("v", v)
            QOP("y", y) QOP("h", h) QOP("re", re) QOP("S", S) QOP("s", s) QOP("f", f) QOP("F", F)
                QOP("f*", f_star) QOP("B", B) QOP("B*", B_star) QOP("b", b) QOP("b*", b_star)
                    QOP("n", n) QOP("W", W) QOP("W*", W_star) QOP("CS", CS) QOP("cs", cs)
                        QOP("SC", SC) QOP("SCN", SCN) QOP("sc", sc) QOP("scn", scn) QOP("G", G)
                            QOP("g", g) QOP("RG", RG) QOP("rg", rg) QOP("K", K) QOP("k", k)
                                QOP("sh", sh) QOP("Do", Do) QOP("BI", BI) QOP("Tc", Tc)
                                    QOP("Tw", Tw) QOP("Tz", Tz) QOP("TL", TL) QOP("Tf", Tf)
                                        QOP("Tr", Tr) QOP("Ts", Ts) QOP("BT", BT) QOP("ET", ET)
                                            QOP("Td", Td) QOP("TD", TD) QOP("Tm", Tm)
                                                QOP("T*", T_star) QOP("Tj", Tj) QOP("'", quote)
                                                    QOP("\"", double_quote) QOP("TJ", TJ)
                                                        QOP("d0", d0) QOP("d1", d1) QOP("MP", MP)
                                                            QOP("DP", DP) QOP("BMC", BMC)
                                                                QOP("BDC", BDC) QOP("EMC", EMC)
#undef QOP
                                                                    default : return OpKind::Other;
    }
}

bool is_path_construction(OpKind k) {
    return k == OpKind::m || k == OpKind::l || k == OpKind::c || k == OpKind::v || k == OpKind::y ||
           k == OpKind::re;
}

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

bool starts_number(std::uint8_t b) {
    return is_digit(b) || b == '+' || b == '-' || b == '.';
}

int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// A clean number token: [sign] digits [. digits] or [sign] . digits.
std::optional<double> fast_number(std::string_view t) {
    std::size_t k = 0;
    bool negative = false;
    if (k < t.size() && (t[k] == '-' || t[k] == '+')) negative = t[k++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int frac = 0;
    bool any = false;
    while (k < t.size() && is_digit(static_cast<std::uint8_t>(t[k]))) {
        if (digits >= 18) return std::nullopt;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[k] - '0');
        if (mantissa) ++digits;
        any = true;
        ++k;
    }
    if (k < t.size() && t[k] == '.') {
        ++k;
        while (k < t.size() && is_digit(static_cast<std::uint8_t>(t[k]))) {
            if (digits >= 18 || frac >= 22) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[k] - '0');
            if (mantissa) ++digits;
            ++frac;
            any = true;
            ++k;
        }
    }
    if (!any || k != t.size()) return std::nullopt;
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = static_cast<double>(mantissa);
    if (frac) v /= powers[frac];
    return negative ? -v : v;
}

// Any other token that starts like a number, read as the object parser reads
// it (junk after a real's number-shaped prefix is ignored, "1e5" is a real).
std::optional<double> slow_number(base::ByteSpan token) {
    cos::Lexer lexer(token);
    auto object = lexer.object();
    if (!object) return std::nullopt;
    return object->as_f64();
}

// Where a composite object ([...] or <<...>>) starting at `p` ends, or none
// when it runs to the end of the bytes.
std::optional<std::size_t> composite_end(base::ByteSpan b, std::size_t p, bool exhausted) {
    const std::size_t n = b.size();
    std::size_t depth = 0;
    while (p < n) {
        const std::uint8_t c = b[p];
        switch (c) {
        case '(': {
            std::size_t open = 1;
            ++p;
            while (p < n && open) {
                const std::uint8_t s = b[p];
                if (s == '\\') {
                    p += 2;
                    continue;
                }
                if (s == '(') ++open;
                if (s == ')') --open;
                ++p;
            }
            if (open || p > n) return std::nullopt;
            break;
        }
        case '<':
            if (p + 1 >= n) return std::nullopt;
            if (b[p + 1] == '<') {
                ++depth;
                p += 2;
            } else {
                while (p < n && b[p] != '>') ++p;
                if (p >= n) return std::nullopt;
                ++p;
            }
            break;
        case '>':
            if (p + 1 >= n && !exhausted) return std::nullopt;
            if (p + 1 < n && b[p + 1] == '>') {
                if (depth) --depth;
                p += 2;
            } else {
                ++p;
            }
            break;
        case '[':
            ++depth;
            ++p;
            break;
        case ']':
            if (depth) --depth;
            ++p;
            break;
        case '%':
            while (p < n && !content::syntax::is_eol(b[p])) ++p;
            if (p >= n) return std::nullopt;
            break;
        default: ++p; break;
        }
        if (depth == 0) return p;
    }
    return std::nullopt;
}

// Reads a literal string starting just after "(" at `p`; none when it runs
// to the end. `p` ends just after the closing parenthesis.
bool literal_string(base::ByteSpan b, std::size_t& p, std::string& out) {
    const std::size_t n = b.size();
    std::size_t open = 1;
    while (p < n) {
        std::size_t plain = p;
        while (plain < n && b[plain] != '(' && b[plain] != ')' && b[plain] != '\\' &&
               b[plain] != '\r')
            ++plain;
        out.append(reinterpret_cast<const char*>(b.data() + p), plain - p);
        p = plain;
        if (p >= n) break;
        const std::uint8_t c = b[p++];
        switch (c) {
        case '(':
            ++open;
            out.push_back('(');
            break;
        case ')':
            if (--open == 0) return true;
            out.push_back(')');
            break;
        case '\r':
            out.push_back('\n');
            if (p < n && b[p] == '\n') ++p;
            break;
        default: { // backslash
            if (p >= n) return false;
            const std::uint8_t e = b[p++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r':
                if (p < n && b[p] == '\n') ++p;
                break;
            case '\n': break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && p < n && b[p] >= '0' && b[p] <= '7'; ++k)
                        value = value * 8 + (b[p++] - '0');
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    out.push_back(static_cast<char>(e));
                }
            }
        }
        }
    }
    return false;
}

} // namespace

std::string_view op_name(OpKind kind) {
    for (const auto& entry : kind_names)
        if (entry.kind == kind) return entry.name;
    return "other";
}

OperatorReader::OperatorReader(base::ByteSpan window, bool exhausted)
    : bytes_(window)
    , exhausted_(exhausted) {
    pending_.reserve(16);
}

void OperatorReader::need_more() {
    stop_ = Stop::NeedMore;
}

void OperatorReader::drop_pending(std::size_t until) {
    pending_.clear();
    strings_used_ = 0;
    objects_.clear();
    consumed_ = until;
}

std::string& OperatorReader::next_string_slot(std::uint32_t& slot) {
    if (strings_used_ == strings_.size()) strings_.emplace_back();
    slot = static_cast<std::uint32_t>(strings_used_);
    std::string& s = strings_[strings_used_++];
    s.clear();
    return s;
}

void OperatorReader::push(Operand operand) {
    pending_.push_back(operand);
}

bool OperatorReader::next(Operator& out) {
    while (stop_ == Stop::None) {
        bool produced = false;
        if (read_operand_or_keyword(out, produced) == Read::Stopped) return false;
        if (produced) return true;
    }
    return false;
}

OperatorReader::Read OperatorReader::read_operand_or_keyword(Operator& out, bool& produced) {
    const base::ByteSpan b = bytes_;
    const std::size_t n = b.size();
    // White space and comments.
    while (pos_ < n) {
        const std::uint8_t c = b[pos_];
        if (is_white(c)) {
            ++pos_;
        } else if (c == '%') {
            std::size_t e = pos_ + 1;
            while (e < n && !content::syntax::is_eol(b[e])) ++e;
            if (e >= n && !exhausted_) {
                need_more();
                return Read::Stopped;
            }
            pos_ = e;
        } else {
            break;
        }
    }
    if (pos_ >= n) {
        if (!exhausted_) {
            if (pending_.empty()) consumed_ = n;
            need_more();
        } else {
            consumed_ = n;
            stop_ = Stop::End;
        }
        return Read::Stopped;
    }
    const std::size_t start = pos_;
    if (pending_.size() >= max_pending_operands) drop_pending(start);
    const std::uint8_t c = b[pos_];
    const std::uint8_t cls = byte_classes[c];

    if (cls == content::syntax::regular) {
        std::size_t e = pos_ + 1;
        while (e < n && !ends_token(b[e])) ++e;
        if (e >= n && !exhausted_) {
            need_more();
            return Read::Stopped;
        }
        const std::string_view token(reinterpret_cast<const char*>(b.data() + start), e - start);
        pos_ = e;
        if (starts_number(c)) {
            Operand op;
            op.start = start;
            auto value = fast_number(token);
            if (!value) value = slow_number(b.subspan(start, e - start));
            if (value) {
                op.type = Operand::Number;
                op.number = *value;
                push(op);
                return Read::Ok;
            }
            // Not a number after all: an unknown keyword.
        }
        if (token == "true" || token == "false") {
            Operand op;
            op.type = Operand::Bool;
            op.number = token == "true" ? 1 : 0;
            op.start = start;
            push(op);
            return Read::Ok;
        }
        if (token == "null") {
            Operand op;
            op.type = Operand::Null;
            op.start = start;
            push(op);
            return Read::Ok;
        }
        produced = finish_keyword(token, start, e, out);
        return stop_ == Stop::None ? Read::Ok : Read::Stopped;
    }

    Operand op;
    op.start = start;
    switch (c) {
    case '/': {
        std::size_t e = pos_ + 1;
        while (e < n && !ends_token(b[e])) ++e;
        if (e >= n && !exhausted_) {
            need_more();
            return Read::Stopped;
        }
        std::string& s = next_string_slot(op.slot);
        for (std::size_t k = pos_ + 1; k < e; ++k) {
            const std::uint8_t ch = b[k];
            if (ch == '#') {
                const int hi = k + 1 < e ? hex_value(b[k + 1]) : -1;
                const int lo = k + 2 < e ? hex_value(b[k + 2]) : -1;
                if (hi >= 0 && lo >= 0) {
                    s.push_back(static_cast<char>(hi * 16 + lo));
                    k += 2;
                    continue;
                }
            }
            s.push_back(static_cast<char>(ch));
        }
        op.type = Operand::Name;
        pos_ = e;
        push(op);
        return Read::Ok;
    }
    case '(': {
        std::size_t p = pos_ + 1;
        std::string& s = next_string_slot(op.slot);
        if (!literal_string(b, p, s)) {
            if (!exhausted_) {
                need_more();
                return Read::Stopped;
            }
            --strings_used_;
            op.type = Operand::Bad;
            pos_ = n;
            push(op);
            return Read::Ok;
        }
        op.type = Operand::String;
        pos_ = p;
        push(op);
        return Read::Ok;
    }
    case '<':
        if (pos_ + 1 >= n && !exhausted_) {
            need_more();
            return Read::Stopped;
        }
        if (pos_ + 1 < n && b[pos_ + 1] == '<') break; // a dictionary, below
        {
            std::size_t e = pos_ + 1;
            while (e < n && b[e] != '>') ++e;
            if (e >= n) {
                if (!exhausted_) {
                    need_more();
                    return Read::Stopped;
                }
                op.type = Operand::Bad;
                pos_ = n;
                push(op);
                return Read::Ok;
            }
            std::string& s = next_string_slot(op.slot);
            int high = -1;
            bool bad = false;
            for (std::size_t k = pos_ + 1; k < e; ++k) {
                if (is_white(b[k])) continue;
                const int v = hex_value(b[k]);
                if (v < 0) {
                    bad = true;
                    break;
                }
                if (high < 0) {
                    high = v;
                } else {
                    s.push_back(static_cast<char>(high * 16 + v));
                    high = -1;
                }
            }
            if (high >= 0) s.push_back(static_cast<char>(high * 16));
            op.type = bad ? Operand::Bad : Operand::String;
            if (bad) --strings_used_;
            pos_ = e + 1;
            push(op);
            return Read::Ok;
        }
    case '[': break;
    default:
        // A stray closing delimiter or brace: passed over.
        ++pos_;
        return Read::Ok;
    }

    // Arrays and dictionaries: find the extent first, so that the parse sees
    // exactly the operand's bytes whatever follows them.
    const auto end = composite_end(b, pos_, exhausted_);
    if (!end) {
        if (!exhausted_) {
            need_more();
            return Read::Stopped;
        }
        op.type = Operand::Bad;
        pos_ = n;
        push(op);
        return Read::Ok;
    }
    cos::Lexer lexer(b.subspan(pos_, *end - pos_));
    auto object = lexer.object();
    lexer.skip_white();
    pos_ = *end;
    if (object && lexer.at_end()) {
        op.type = Operand::Composite;
        op.slot = static_cast<std::uint32_t>(objects_.size());
        objects_.push_back(std::move(*object));
    } else {
        op.type = Operand::Bad;
    }
    push(op);
    return Read::Ok;
}

bool OperatorReader::finish_keyword(std::string_view keyword, std::size_t kw_start,
                                    std::size_t kw_end, Operator& out) {
    const OpKind kind = lookup(keyword);
    if (kind == OpKind::BI) {
        drop_pending(kw_start);
        return read_inline_image(kw_start, kw_end, out);
    }
    out.keyword.assign(keyword);
    out.end = kw_end;
    out.start = kw_start;
    bool ok = kind != OpKind::Other && match(kind, out);
    if (!ok && is_path_construction(kind)) {
        stop_ = Stop::MalformedPath;
        return false;
    }
    out.kind = ok ? kind : OpKind::Other;
    drop_pending(kw_end);
    return true;
}

bool OperatorReader::match(OpKind kind, Operator& out) {
    const std::size_t count = pending_.size();
    // The last k operands, or null when there are fewer.
    auto last = [&](std::size_t k) -> const Operand* {
        return count >= k ? pending_.data() + (count - k) : nullptr;
    };
    auto numbers = [&](std::size_t k) {
        const Operand* ops = last(k);
        if (!ops) return false;
        for (std::size_t a = 0; a < k; ++a) {
            if (ops[a].type != Operand::Number) return false;
            out.num[a] = ops[a].number;
        }
        if (k) out.start = ops[0].start;
        return true;
    };
    auto name_at = [&](const Operand& op) {
        if (op.type != Operand::Name) return false;
        out.name = strings_[op.slot];
        return true;
    };
    switch (kind) {
    case OpKind::BX:
    case OpKind::EX:
    case OpKind::q:
    case OpKind::Q:
    case OpKind::h:
    case OpKind::S:
    case OpKind::s:
    case OpKind::f:
    case OpKind::F:
    case OpKind::f_star:
    case OpKind::B:
    case OpKind::B_star:
    case OpKind::b:
    case OpKind::b_star:
    case OpKind::n:
    case OpKind::W:
    case OpKind::W_star:
    case OpKind::BT:
    case OpKind::ET:
    case OpKind::T_star:
    case OpKind::EMC: return true;
    case OpKind::w:
    case OpKind::J:
    case OpKind::j:
    case OpKind::M:
    case OpKind::i:
    case OpKind::G:
    case OpKind::g:
    case OpKind::Tc:
    case OpKind::Tw:
    case OpKind::Tz:
    case OpKind::TL:
    case OpKind::Tr:
    case OpKind::Ts: return numbers(1);
    case OpKind::m:
    case OpKind::l:
    case OpKind::Td:
    case OpKind::TD:
    case OpKind::d0: return numbers(2);
    case OpKind::RG:
    case OpKind::rg: return numbers(3);
    case OpKind::v:
    case OpKind::y:
    case OpKind::re:
    case OpKind::K:
    case OpKind::k: return numbers(4);
    case OpKind::cm:
    case OpKind::c:
    case OpKind::Tm:
    case OpKind::d1: return numbers(6);
    case OpKind::ri:
    case OpKind::gs:
    case OpKind::CS:
    case OpKind::cs:
    case OpKind::sh:
    case OpKind::Do:
    case OpKind::MP:
    case OpKind::BMC: {
        const Operand* ops = last(1);
        if (!ops || !name_at(ops[0])) return false;
        out.start = ops[0].start;
        return true;
    }
    case OpKind::d: {
        const Operand* ops = last(2);
        if (!ops || ops[0].type != Operand::Composite || ops[1].type != Operand::Number)
            return false;
        const cos::Object& array = objects_[ops[0].slot];
        if (!array.as_array()) return false;
        out.object = array;
        out.num[0] = ops[1].number;
        out.start = ops[0].start;
        return true;
    }
    case OpKind::Tf: {
        const Operand* ops = last(2);
        if (!ops || !name_at(ops[0]) || ops[1].type != Operand::Number) return false;
        out.num[0] = ops[1].number;
        out.start = ops[0].start;
        return true;
    }
    case OpKind::Tj:
    case OpKind::quote: {
        const Operand* ops = last(1);
        if (!ops || ops[0].type != Operand::String) return false;
        out.text = strings_[ops[0].slot];
        out.start = ops[0].start;
        return true;
    }
    case OpKind::double_quote: {
        const Operand* ops = last(3);
        if (!ops || ops[0].type != Operand::Number || ops[1].type != Operand::Number ||
            ops[2].type != Operand::String)
            return false;
        out.num[0] = ops[0].number;
        out.num[1] = ops[1].number;
        out.text = strings_[ops[2].slot];
        out.start = ops[0].start;
        return true;
    }
    case OpKind::TJ: {
        const Operand* ops = last(1);
        if (!ops || ops[0].type != Operand::Composite || !objects_[ops[0].slot].as_array())
            return false;
        out.object = std::move(objects_[ops[0].slot]);
        out.start = ops[0].start;
        return true;
    }
    case OpKind::DP:
    case OpKind::BDC: {
        const Operand* ops = last(2);
        if (!ops || ops[0].type != Operand::Name) return false;
        if (ops[1].type == Operand::Name) {
            out.object = cos::Object::name(strings_[ops[1].slot]);
        } else if (ops[1].type == Operand::Composite && objects_[ops[1].slot].as_dict()) {
            out.object = std::move(objects_[ops[1].slot]);
        } else {
            return false;
        }
        out.name = strings_[ops[0].slot];
        out.start = ops[0].start;
        return true;
    }
    case OpKind::SC:
    case OpKind::sc:
    case OpKind::SCN:
    case OpKind::scn: {
        const bool named = kind == OpKind::SCN || kind == OpKind::scn;
        std::size_t numeric = count;
        out.has_name = false;
        out.name.clear();
        if (named && count && pending_[count - 1].type == Operand::Name) {
            numeric = count - 1;
            out.has_name = true;
            out.name = strings_[pending_[count - 1].slot];
        }
        if (numeric > max_color_operands) return false;
        for (std::size_t a = 0; a < numeric; ++a) {
            if (pending_[a].type != Operand::Number) return false;
            out.components[a] = static_cast<float>(pending_[a].number);
        }
        out.component_count = static_cast<std::uint8_t>(numeric);
        if (count) out.start = pending_[0].start;
        return true;
    }
    default: return false;
    }
}

namespace {

// The terminator of an ASCII filter given as the image's first filter.
std::string_view filter_terminator(const cos::Dict& d) {
    const cos::Object* f = d.get("F");
    if (!f) f = d.get("Filter");
    if (!f) return {};
    std::optional<std::string_view> name = f->as_name();
    if (!name) {
        if (const cos::Array* a = f->as_array(); a && !a->empty()) name = (*a)[0].as_name();
    }
    if (!name) return {};
    if (*name == "AHx" || *name == "ASCIIHexDecode") return ">";
    if (*name == "A85" || *name == "ASCII85Decode") return "~>";
    return {};
}

const cos::Object* abbreviated(const cos::Dict& d, std::string_view abbr, std::string_view full) {
    const cos::Object* v = d.get(abbr);
    return v ? v : d.get(full);
}

bool filtered(const cos::Dict& d) {
    for (const std::string_view key : {"F", "Filter"}) {
        const cos::Object* v = d.get(key);
        if (!v || v->is_null()) continue;
        if (const cos::Array* a = v->as_array(); a && a->empty()) continue;
        return true;
    }
    return false;
}

// The length of an unfiltered image's data computed from its size, when the
// dictionary gives everything needed.
std::optional<std::uint64_t> computed_length(const cos::Dict& d) {
    if (filtered(d)) return std::nullopt;
    const cos::Object* wv = abbreviated(d, "W", "Width");
    const cos::Object* hv = abbreviated(d, "H", "Height");
    const auto w = wv ? wv->as_int() : std::nullopt;
    const auto h = hv ? hv->as_int() : std::nullopt;
    if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    const cos::Object* im = abbreviated(d, "IM", "ImageMask");
    const bool mask = im && im->as_bool().value_or(false);
    std::uint64_t components = 1;
    std::int64_t bits = 1;
    if (!mask) {
        const cos::Object* cs = abbreviated(d, "CS", "ColorSpace");
        const cos::Object* bpc = abbreviated(d, "BPC", "BitsPerComponent");
        if (!cs || !bpc || !bpc->as_int()) return std::nullopt;
        bits = *bpc->as_int();
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return std::nullopt;
        if (const auto name = cs->as_name()) {
            if (*name == "G" || *name == "DeviceGray" || *name == "CalGray") {
                components = 1;
            } else if (*name == "RGB" || *name == "DeviceRGB" || *name == "CalRGB") {
                components = 3;
            } else if (*name == "CMYK" || *name == "DeviceCMYK") {
                components = 4;
            } else {
                return std::nullopt;
            }
        } else if (const cos::Array* a = cs->as_array(); a && !a->empty()) {
            const auto first = (*a)[0].as_name();
            if (!first || (*first != "I" && *first != "Indexed")) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    std::uint64_t row_bits = 0, length = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(*w), components, &row_bits) ||
        __builtin_mul_overflow(row_bits, static_cast<std::uint64_t>(bits), &row_bits) ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(*h), (row_bits + 7) / 8, &length))
        return std::nullopt;
    return length;
}

bool is_ei_keyword(base::ByteSpan b, std::size_t at) {
    return at + 2 <= b.size() && b[at] == 'E' && b[at + 1] == 'I' &&
           (at + 2 == b.size() || ends_token(b[at + 2]));
}

} // namespace

bool OperatorReader::read_inline_image(std::size_t bi_start, std::size_t after_bi, Operator& out) {
    const base::ByteSpan b = bytes_;
    const std::size_t n = b.size();
    out.image_dict = cos::Dict();
    std::size_t p = after_bi;
    bool complete = false;
    bool hit_end = false; // the dictionary ran to the end of the bytes
    // The dictionary: name and value pairs up to the keyword ID.
    for (;;) {
        while (p < n) {
            if (is_white(b[p])) {
                ++p;
            } else if (b[p] == '%') {
                while (p < n && !content::syntax::is_eol(b[p])) ++p;
            } else {
                break;
            }
        }
        if (p >= n) {
            hit_end = true;
            break;
        }
        if (b[p] == 'I' && p + 1 < n && b[p + 1] == 'D' && (p + 2 == n || ends_token(b[p + 2]))) {
            if (p + 2 == n && !exhausted_) {
                hit_end = true;
                break;
            }
            p += 2;
            complete = true;
            break;
        }
        if (b[p] != '/') break;
        std::size_t e = p + 1;
        while (e < n && !ends_token(b[e])) ++e;
        if (e >= n) {
            hit_end = true;
            break;
        }
        cos::Lexer key_lexer(b.subspan(p, e - p));
        auto key = key_lexer.object();
        p = e;
        while (p < n && is_white(b[p])) ++p;
        if (p >= n) {
            hit_end = true;
            break;
        }
        if (!key || !key->as_name()) break;
        // The value: a composite by its extent, anything else by its token.
        std::size_t ve;
        if (b[p] == '[' || (b[p] == '<' && p + 1 < n && b[p + 1] == '<')) {
            const auto end = composite_end(b, p, exhausted_);
            if (!end) {
                hit_end = true;
                break;
            }
            ve = *end;
        } else if (b[p] == '(') {
            std::size_t q = p + 1;
            std::string ignored;
            if (!literal_string(b, q, ignored)) {
                hit_end = true;
                break;
            }
            ve = q;
        } else if (b[p] == '<') {
            ve = p + 1;
            while (ve < n && b[ve] != '>') ++ve;
            if (ve >= n) {
                hit_end = true;
                break;
            }
            ++ve;
        } else {
            ve = p + 1;
            while (ve < n && !ends_token(b[ve])) ++ve;
            if (ve >= n) {
                hit_end = true;
                break;
            }
        }
        cos::Lexer value_lexer(b.subspan(p, ve - p));
        auto value = value_lexer.object();
        value_lexer.skip_white();
        if (!value || !value_lexer.at_end()) {
            p = ve;
            break;
        }
        out.image_dict.set(std::string(*key->as_name()), std::move(*value));
        p = ve;
    }
    if (!complete) {
        if (hit_end && !exhausted_) {
            need_more();
            return false;
        }
        // A broken dictionary: passed over up to the next EI.
        const auto end = content::end_of_image(b, std::min(p, n), {});
        if (!end || end->after >= n) {
            if (!exhausted_) {
                need_more();
                return false;
            }
        }
        out.kind = OpKind::Other;
        out.keyword = "BI";
        out.start = bi_start;
        out.end = end ? end->after : n;
        pos_ = out.end;
        drop_pending(pos_);
        return true;
    }

    // The data starts after one white-space byte following ID.
    if (p >= n) {
        if (!exhausted_) {
            need_more();
            return false;
        }
    }
    const std::size_t data_start = p < n && is_white(b[p]) ? p + 1 : p;

    // Declared or computed length: the data ends there when EI follows after
    // white space.
    auto at_length = [&](std::uint64_t length, bool& wait) -> std::optional<std::size_t> {
        wait = false;
        if (length > n - std::min(n, data_start)) {
            wait = !exhausted_;
            return std::nullopt;
        }
        std::size_t q = data_start + static_cast<std::size_t>(length);
        while (q < n && is_white(b[q])) ++q;
        if (q + 2 >= n && !exhausted_) {
            wait = true;
            return std::nullopt;
        }
        if (!is_ei_keyword(b, q)) return std::nullopt;
        return q + 2;
    };
    std::optional<std::uint64_t> lengths[2] = {computed_length(out.image_dict), std::nullopt};
    if (const cos::Object* l = abbreviated(out.image_dict, "L", "Length"))
        if (const auto v = l->as_int(); v && *v >= 0) lengths[1] = static_cast<std::uint64_t>(*v);
    for (const auto& length : lengths) {
        if (!length) continue;
        bool wait = false;
        const auto after = at_length(*length, wait);
        if (wait) {
            need_more();
            return false;
        }
        if (after) {
            out.kind = OpKind::BI;
            out.keyword = "BI";
            out.image_data = {data_start, data_start + static_cast<std::size_t>(*length)};
            out.start = bi_start;
            out.end = *after;
            pos_ = *after;
            drop_pending(pos_);
            return true;
        }
    }

    // Otherwise the first EI after white space (or an ASCII filter's
    // terminator) that is followed by what looks like content.
    const std::string_view terminator = filter_terminator(out.image_dict);
    std::size_t from = std::min(data_start, n);
    for (;;) {
        const auto end = content::end_of_image(b, from, terminator);
        if (!end) {
            if (!exhausted_) {
                need_more();
                return false;
            }
            out.image_data = {data_start, std::max(data_start, n)};
            out.end = n;
            break;
        }
        const std::size_t look_end = end->after + inline_image_lookahead;
        if (look_end > n && !exhausted_) {
            need_more();
            return false;
        }
        bool plain = true;
        for (std::size_t k = end->after; k < std::min(look_end, n); ++k)
            if (b[k] >= 0x80) plain = false;
        if (plain) {
            out.image_data = {data_start, std::max(data_start, end->data_end)};
            out.end = end->after;
            break;
        }
        from = end->after;
    }
    out.kind = OpKind::BI;
    out.keyword = "BI";
    out.start = bi_start;
    pos_ = out.end;
    drop_pending(pos_);
    return true;
}

content::InstructionReader inline_image_confirmation() {
    return [](base::ByteSpan from_bi) {
        content::FirstInstruction first;
        OperatorReader reader(from_bi, true);
        Operator op;
        if (!reader.next(op)) return first;
        first.inline_image = op.kind == OpKind::BI;
        first.stop = op.end;
        if (first.inline_image) first.data = op.image_data;
        return first;
    };
}

} // namespace quillery::graphics
