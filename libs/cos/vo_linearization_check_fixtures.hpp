// Test fixtures for the linearization checker: small linearized files laid
// out from hand-numbered objects the way the linearized writer lays them out
// (parameter dictionary, first-page table, document prefix, hint stream,
// page sections, shared and remaining objects, main table), with the hint
// tables computed from the actual layout. Hooks change printed values, the
// hint data or the text between parts, so that a test shows one fault in an
// otherwise valid file. Header-only: used by the tests alone.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cos/vo_linearization_check_records.hpp"
#include "filters/filters.hpp"

namespace quillery::cos::linearization::fixtures {

struct Obj {
    std::uint32_t num = 0;
    std::string body;     // between "num gen obj\n" and "\nendobj\n"
    bool content = false; // a content stream of its page
    std::uint16_t generation = 0;
};

// A stream body with a direct /Length.
inline std::string stream_body(std::string_view entries, std::string_view data) {
    return fmt::format("<</Length {}{}>>\nstream\n{}\nendstream", data.size(), entries, data);
}

// The values printed into fixed-width fields; hooks may change them.
struct Numbers {
    std::uint64_t L = 0, E = 0, O = 0, N = 0, T = 0, prev = 0, startxref = 0, S = 0;
    std::vector<std::uint64_t> H;
};

struct LinearizedFile {
    std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::uint32_t params_num = 0;
    std::string params_extra;            // more entries of the parameter dictionary
    std::string after_params;            // between the parameter "endobj\n" and "xref"
    std::vector<Obj> prefix;             // catalog first
    std::vector<std::vector<Obj>> pages; // page object first; the first page first
    std::vector<Obj> shared;
    std::vector<Obj> remaining;
    std::vector<std::vector<std::uint32_t>> shared_refs; // group indices per page
    // Objects per shared group over the first page's objects and then the
    // shared objects; empty: one object per group.
    std::vector<std::uint32_t> group_sizes;
    std::string trailer_extra; // first-page trailer entries besides /Size and /Prev
    std::uint32_t hint_num = 0;
    std::optional<std::uint32_t> hint_length_num; // an indirect /Length, right behind
    bool hint_length_apart = false; // the length object among the remaining objects instead
    std::string hint_dict_extra;    // more entries of the primary hint stream's dictionary
    bool flate_hints = false;
    std::size_t overflow_at = 4096; // hint bytes in the primary stream at most

    std::function<void(Numbers&)> numbers;                     // printed values
    std::function<void(std::vector<std::uint8_t>&)> hint_data; // before embedding

    std::string build() const;
};

namespace detail {

inline void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    if (v > 0xFFFFFFFFu) throw std::runtime_error("fixture value exceeds 32 bits");
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
inline std::uint64_t minimum(const std::vector<std::uint64_t>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

struct Layout {
    std::map<std::uint32_t, std::uint64_t> offsets;
    std::map<std::uint32_t, std::uint64_t> lengths;
    std::uint64_t L = 0, E = 0, T = 0, prev = 0, first_xref = 0;
    std::uint64_t hint_offset = 0, hint_length = 0, overflow_offset = 0, overflow_length = 0;
    std::vector<std::uint8_t> hints;
    std::uint64_t S = 0;
    bool operator==(const Layout&) const = default;
};

inline std::string ten(std::uint64_t v) {
    return fmt::format("{:010}", v);
}

inline std::string object_text(const Obj& o) {
    return fmt::format("{} {} obj\n{}\nendobj\n", o.num, o.generation, o.body);
}

// The two hint tables, every column 32 bits wide, from the layout.
inline void encode_hints(const LinearizedFile& f, Layout& l) {
    const auto adjusted = [&](std::uint64_t offset) { return offset - l.hint_length; };
    const auto section_length = [&](const std::vector<Obj>& s) {
        std::uint64_t n = 0;
        for (const Obj& o : s) n += l.lengths[o.num];
        return n;
    };
    std::vector<std::uint64_t> objects, lengths, coff, clen;
    for (const auto& s : f.pages) {
        objects.push_back(s.size());
        lengths.push_back(section_length(s));
        std::optional<std::uint64_t> first, last_end;
        for (const Obj& o : s) {
            if (!o.content) continue;
            if (!first) first = l.offsets[o.num];
            last_end = l.offsets[o.num] + l.lengths[o.num];
        }
        const std::uint64_t start = s.empty() ? 0 : l.offsets[s.front().num];
        coff.push_back(first ? *first - start : 0);
        clen.push_back(first ? *last_end - *first : 0);
    }
    std::vector<std::uint8_t> h;
    put32(h, minimum(objects));
    put32(h, f.pages.empty() ? 0 : adjusted(l.offsets[f.pages[0].front().num]));
    put16(h, 32);
    put32(h, minimum(lengths));
    put16(h, 32);
    put32(h, minimum(coff));
    put16(h, 32);
    put32(h, minimum(clen));
    put16(h, 32);
    put16(h, 32);
    put16(h, 32);
    put16(h, 0);
    put16(h, 1);
    for (auto v : objects) put32(h, v - minimum(objects));
    for (auto v : lengths) put32(h, v - minimum(lengths));
    for (std::size_t i = 0; i < f.pages.size(); ++i)
        put32(h, i < f.shared_refs.size() ? f.shared_refs[i].size() : 0);
    for (const auto& refs : f.shared_refs)
        for (auto id : refs) put32(h, id);
    for (auto v : coff) put32(h, v - minimum(coff));
    for (auto v : clen) put32(h, v - minimum(clen));
    l.S = h.size();

    std::vector<const Obj*> members;
    if (!f.pages.empty())
        for (const Obj& o : f.pages[0]) members.push_back(&o);
    const std::size_t first_members = members.size();
    for (const Obj& o : f.shared) members.push_back(&o);
    std::vector<std::uint32_t> sizes = f.group_sizes;
    if (sizes.empty()) sizes.assign(members.size(), 1);
    std::vector<std::uint64_t> groups;
    std::uint64_t first_entries = 0;
    std::size_t at = 0;
    for (const std::uint32_t n : sizes) {
        if (at < first_members) ++first_entries;
        std::uint64_t length = 0;
        for (std::uint32_t k = 0; k < n && at < members.size(); ++k, ++at)
            length += l.lengths[members[at]->num];
        groups.push_back(length);
    }
    put32(h, f.shared.empty() ? 0 : f.shared.front().num);
    put32(h, f.shared.empty() ? 0 : adjusted(l.offsets[f.shared.front().num]));
    put32(h, first_entries);
    put32(h, groups.size());
    put16(h, f.group_sizes.empty() ? 0 : 32);
    put32(h, minimum(groups));
    put16(h, 32);
    for (auto g : groups) put32(h, g - minimum(groups));
    // The signature flags (all zero) take one bit per group; object counts
    // follow at once, unaligned, then zero padding to the byte.
    std::uint64_t bit = 0;
    const auto put_bits = [&](std::uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0; ++bit) {
            if (bit % 8 == 0) h.push_back(0);
            if ((value >> i) & 1) h.back() |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
    };
    for (std::size_t g = 0; g < groups.size(); ++g) put_bits(0, 1);
    if (!f.group_sizes.empty())
        for (auto n : sizes) put_bits(n - 1, 32);
    l.hints = std::move(h);
}

inline std::string hint_object(const LinearizedFile& f, std::uint32_t num,
                               std::vector<std::uint8_t> data, std::optional<std::uint64_t> s) {
    if (f.flate_hints) data = filters::flate::encode_level(data, 9);
    std::string dict = f.hint_length_num && s ? fmt::format("<</Length {} 0 R", *f.hint_length_num)
                                              : "<</Length " + ten(data.size());
    if (f.flate_hints) dict += " /Filter /FlateDecode";
    if (s) dict += " /S " + ten(*s) + f.hint_dict_extra;
    std::string text = fmt::format("{} 0 obj\n{}>>\nstream\n", num, dict);
    text.append(data.begin(), data.end());
    text += "\nendstream\nendobj\n";
    if (f.hint_length_num && s)
        text += fmt::format("{} 0 obj\n{}\nendobj\n", *f.hint_length_num, ten(data.size()));
    return text;
}

// The text of a separate length object, cut from the stream's text.
inline std::string take_length_object(std::string& text, std::uint32_t num) {
    const auto at = text.rfind(fmt::format("{} 0 obj\n", num));
    std::string length = text.substr(at);
    text.resize(at);
    return length;
}

inline std::string build_once(const LinearizedFile& f, const Layout& guess, Layout& actual) {
    const bool overflow = guess.hints.size() > f.overflow_at;
    std::uint32_t size = f.hint_num + (overflow ? 2 : 1);
    for (const auto* list : {&f.prefix, &f.shared, &f.remaining})
        for (const Obj& o : *list) size = std::max(size, o.num + 1);
    for (const auto& section : f.pages)
        for (const Obj& o : section) size = std::max(size, o.num + 1);
    if (f.hint_length_num) size = std::max(size, *f.hint_length_num + 1);
    Numbers n;
    n.L = guess.L;
    n.E = guess.E;
    n.O = f.pages.empty() || f.pages[0].empty() ? 0 : f.pages[0].front().num;
    n.N = f.pages.size();
    n.T = guess.T;
    n.prev = guess.prev;
    n.S = guess.S;
    n.startxref = guess.first_xref;
    n.H = {guess.hint_offset, guess.hint_length};
    if (overflow) n.H.insert(n.H.end(), {guess.overflow_offset, guess.overflow_length});
    if (f.numbers) f.numbers(n);

    std::string out = f.header;
    const auto place = [&](const Obj& o) {
        actual.offsets[o.num] = out.size();
        const std::string text = object_text(o);
        actual.lengths[o.num] = text.size();
        out += text;
    };
    actual.offsets[f.params_num] = out.size();
    std::string h;
    for (auto v : n.H) h += (h.empty() ? "" : " ") + ten(v);
    out += fmt::format(
        "{} 0 obj\n<</Linearized 1 /L {} /H [{}] /O {} /E {} /N {} /T {}{}>>\nendobj\n",
        f.params_num, ten(n.L), h, ten(n.O), ten(n.E), ten(n.N), ten(n.T), f.params_extra);
    out += f.after_params;
    actual.first_xref = out.size();
    out += fmt::format("xref\n{} {}\n", f.params_num, size - f.params_num);
    for (std::uint32_t num = f.params_num; num < size; ++num) {
        const auto at = guess.offsets.find(num);
        out += ten(at == guess.offsets.end() ? 0 : at->second) + " 00000 n \n";
    }
    out += fmt::format("trailer\n<</Size {} {} /Prev {}>>\nstartxref\n0\n%%EOF\n", size,
                       f.trailer_extra, ten(n.prev));
    for (const Obj& o : f.prefix) place(o);

    std::vector<std::uint8_t> data = guess.hints;
    if (f.hint_data) f.hint_data(data);
    const std::size_t primary = std::min(data.size(), f.overflow_at);
    actual.hint_offset = out.size();
    actual.offsets[f.hint_num] = out.size();
    std::string length_object;
    if (f.hint_length_num) {
        std::string text =
            hint_object(f, f.hint_num,
                        {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(primary)}, n.S);
        if (f.hint_length_apart) {
            length_object = take_length_object(text, *f.hint_length_num);
        } else {
            actual.offsets[*f.hint_length_num] =
                out.size() + text.rfind(fmt::format("{} 0 obj\n", *f.hint_length_num));
        }
        out += text;
    } else {
        out +=
            hint_object(f, f.hint_num,
                        {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(primary)}, n.S);
    }
    actual.hint_length = out.size() - actual.hint_offset;
    for (const auto& s : f.pages.empty() ? std::vector<Obj>{} : f.pages[0]) place(s);
    actual.E = out.size();
    for (std::size_t i = 1; i < f.pages.size(); ++i)
        for (const Obj& o : f.pages[i]) place(o);
    for (const Obj& o : f.shared) place(o);
    for (const Obj& o : f.remaining) place(o);
    if (!length_object.empty()) {
        actual.offsets[*f.hint_length_num] = out.size();
        out += length_object;
    }
    if (data.size() > f.overflow_at) {
        actual.overflow_offset = out.size();
        actual.offsets[f.hint_num + 1] = out.size();
        out += hint_object(f, f.hint_num + 1,
                           {data.begin() + static_cast<std::ptrdiff_t>(primary), data.end()},
                           std::nullopt);
        actual.overflow_length = out.size() - actual.overflow_offset;
    }
    actual.prev = out.size();
    out += fmt::format("xref\n0 {}", f.params_num);
    actual.T = out.size();
    out += "\n0000000000 65535 f \n";
    for (std::uint32_t num = 1; num < f.params_num; ++num) {
        const auto at = guess.offsets.find(num);
        out += ten(at == guess.offsets.end() ? 0 : at->second) + " 00000 n \n";
    }
    out += fmt::format("trailer\n<</Size {}>>\nstartxref\n{}\n%%EOF\n", f.params_num, n.startxref);
    actual.L = out.size();
    encode_hints(f, actual);
    return out;
}

} // namespace detail

inline std::string LinearizedFile::build() const {
    detail::Layout guess;
    detail::encode_hints(*this, guess); // the right length, placeholder values
    for (int round = 0; round < 16; ++round) {
        detail::Layout actual;
        std::string out = detail::build_once(*this, guess, actual);
        if (actual == guess) return out;
        guess = std::move(actual);
    }
    throw std::runtime_error("fixture layout does not settle");
}

// An object table read from objects laid out one after the other (numbers
// and generations as given), indirect stream lengths resolved among them.
inline ObjectTable table_of(const std::vector<Obj>& objects, std::string* text_out = nullptr) {
    std::string text;
    Entries entries;
    for (const Obj& o : objects) {
        entries[o.num] = Entry{text.size(), o.generation};
        text += detail::object_text(o);
    }
    ObjectTable table;
    for (const auto& [num, entry] : entries) {
        auto rec = read_record(base::as_span(text), entry.offset, entries);
        if (!rec) throw std::runtime_error(rec.error().text());
        table.emplace(num, std::move(*rec));
    }
    if (text_out) *text_out = std::move(text);
    return table;
}

inline PositionTable positions_of(const ObjectTable& table) {
    PositionTable positions;
    for (const auto& [num, rec] : table) positions.emplace(rec.start, &rec);
    return positions;
}

// Three pages: page 1 uses font F1 (kept in its section, also used by page
// 3), pages 2 and 3 share font F2 (the one shared object). Objects:
// 1-2 page 2, 3-4 page 3, 5 F2, 6 the page tree, 7 parameters, 8 catalog,
// 9-11 page 1 with its content and F1, 12 the hint stream.
inline LinearizedFile three_pages() {
    const auto page = [](std::string resources, std::uint32_t contents) {
        return fmt::format("<</Type /Page /Parent 6 0 R /MediaBox [0 0 200 200] /Resources "
                           "<</Font <<{}>>>> /Contents {} 0 R>>",
                           resources, contents);
    };
    const std::string font = "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>";
    LinearizedFile f;
    f.params_num = 7;
    f.hint_num = 12;
    f.trailer_extra = "/Root 8 0 R";
    f.prefix = {{8, "<</Type /Catalog /Pages 6 0 R>>"}};
    f.pages = {
        {{9, page("/F1 11 0 R", 10)},
         {10, stream_body("", "BT /F1 12 Tf (one) Tj ET"), true},
         {11, font}},
        {{1, page("/F2 5 0 R", 2)}, {2, stream_body("", "BT /F2 12 Tf (two) Tj ET"), true}},
        {{3, page("/F1 11 0 R /F2 5 0 R", 4)},
         {4, stream_body("", "BT /F1 12 Tf (three) Tj /F2 12 Tf (3) Tj ET"), true}},
    };
    f.shared = {{5, font}};
    f.remaining = {{6, "<</Type /Pages /Kids [9 0 R 1 0 R 3 0 R] /Count 3>>"}};
    f.shared_refs = {{}, {3}, {2, 3}};
    return f;
}

// One page: the page, its content and nothing shared. Objects: 1 the page
// tree, 2 parameters, 3 catalog, 4-5 the page and its content, 6 hints.
inline LinearizedFile one_page() {
    LinearizedFile f;
    f.params_num = 2;
    f.hint_num = 6;
    f.trailer_extra = "/Root 3 0 R";
    f.prefix = {{3, "<</Type /Catalog /Pages 1 0 R>>"}};
    f.pages = {{{4, "<</Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] /Resources <<>> "
                    "/Contents 5 0 R>>"},
                {5, stream_body("", "0 0 m 10 10 l S"), true}}};
    f.remaining = {{1, "<</Type /Pages /Kids [4 0 R] /Count 1>>"}};
    f.shared_refs = {{}};
    return f;
}

// `n` pages that all use one font of the first page. Objects: two per later
// page from 1, then the page tree, parameters, catalog, page 1, its content,
// the font and the hint stream.
inline LinearizedFile many_pages(std::uint32_t n) {
    LinearizedFile f;
    const std::uint32_t tree = 2 * (n - 1) + 1;
    f.params_num = tree + 1;
    const std::uint32_t catalog = tree + 2, first = tree + 3, font = tree + 5;
    f.hint_num = tree + 6;
    f.trailer_extra = fmt::format("/Root {} 0 R", catalog);
    f.prefix = {{catalog, fmt::format("<</Type /Catalog /Pages {} 0 R>>", tree)}};
    const auto page = [&](std::uint32_t contents) {
        return fmt::format("<</Type /Page /Parent {} 0 R /MediaBox [0 0 100 100] /Resources "
                           "<</Font <</F {} 0 R>>>> /Contents {} 0 R>>",
                           tree, font, contents);
    };
    std::string kids = fmt::format("{} 0 R", first);
    f.pages.push_back({{first, page(first + 1)},
                       {first + 1, stream_body("", "BT /F 9 Tf (1) Tj ET"), true},
                       {font, "<</Type /Font /Subtype /Type1 /BaseFont /Courier>>"}});
    f.shared_refs.push_back({});
    for (std::uint32_t i = 2; i <= n; ++i) {
        const std::uint32_t p = 2 * (i - 2) + 1;
        f.pages.push_back(
            {{p, page(p + 1)},
             {p + 1, stream_body("", fmt::format("BT /F 9 Tf ({}) Tj ET", i)), true}});
        f.shared_refs.push_back({2});
        kids += fmt::format(" {} 0 R", p);
    }
    f.remaining = {{tree, fmt::format("<</Type /Pages /Kids [{}] /Count {}>>", kids, n)}};
    return f;
}

} // namespace quillery::cos::linearization::fixtures
