// Test helpers of the object store: files with cross-reference streams and
// object streams, incremental updates appended to a file, and damage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cos/document.hpp"

namespace quillery::cos::fixtures {

// Big-endian bytes of a number in `width` bytes.
inline std::string be(std::uint64_t v, int width) {
    std::string out(static_cast<std::size_t>(width), '\0');
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    return out;
}

// The value after the last "startxref".
inline std::uint64_t startxref_of(const std::string& file) {
    const std::size_t at = file.rfind("startxref");
    return std::stoull(file.substr(at + 9));
}

// A file whose objects are `plain` (number -> body, written as indirect
// objects) and `packed` (number -> body, held in object stream `objstm_num`),
// indexed by a cross-reference stream (uncompressed, /W [1 4 2]) numbered
// `xref_num`. `trailer` holds extra entries of the stream's dictionary.
struct XrefStreamFile {
    std::map<std::uint32_t, std::string> plain;
    std::map<std::uint32_t, std::string> packed;
    std::uint32_t objstm_num = 0;
    std::uint32_t xref_num = 0;
    std::string trailer;
    std::string header = "%PDF-1.7\n";
    // Object stream header pairs as written (override to damage them).
    std::string objstm_header_override;

    std::string build() const {
        std::string out = header;
        std::map<std::uint32_t, std::string> rows;
        for (const auto& [n, body] : plain) {
            rows[n] = "\x01" + be(out.size(), 4) + be(0, 2);
            out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
        }
        if (!packed.empty()) {
            std::string head, data;
            std::uint32_t i = 0;
            for (const auto& [n, body] : packed) {
                head += fmt::format("{} {} ", n, data.size());
                data += body + "\n";
                rows[n] = "\x02" + be(objstm_num, 4) + be(i++, 2);
            }
            if (!objstm_header_override.empty()) head = objstm_header_override;
            rows[objstm_num] = "\x01" + be(out.size(), 4) + be(0, 2);
            out += fmt::format("{} 0 obj\n<< /Type /ObjStm /N {} /First {} /Length {} "
                               ">>\nstream\n{}{}\nendstream\nendobj\n",
                               objstm_num, packed.size(), head.size(), head.size() + data.size(),
                               head, data);
        }
        const std::uint64_t xref_at = out.size();
        rows[xref_num] = "\x01" + be(xref_at, 4) + be(0, 2);
        std::string data, index;
        std::uint32_t size = 0;
        // One /Index pair per run of consecutive numbers.
        for (auto it = rows.begin(); it != rows.end();) {
            const std::uint32_t first = it->first;
            std::uint32_t n = first;
            while (it != rows.end() && it->first == n) {
                data += it->second;
                ++it;
                ++n;
            }
            index += fmt::format("{} {} ", first, n - first);
            size = n;
        }
        out += fmt::format(
            "{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Index [{}] /Length {} {} >>\nstream\n",
            xref_num, size, index, data.size(), trailer);
        out += data + "\nendstream\nendobj\n";
        out += fmt::format("startxref\n{}\n%%EOF\n", xref_at);
        return out;
    }
};

// Appends an incremental update: the objects, a classic table with one
// subsection per object, and a trailer with /Prev and the given entries.
inline std::string append_update(std::string file,
                                 const std::map<std::uint32_t, std::string>& objects,
                                 std::string_view trailer_entries, std::uint32_t size) {
    const std::uint64_t prev = startxref_of(file);
    std::map<std::uint32_t, std::uint64_t> offsets;
    for (const auto& [n, body] : objects) {
        offsets[n] = file.size();
        file += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    }
    const std::uint64_t xref_at = file.size();
    file += "xref\n";
    for (const auto& [n, off] : offsets) file += fmt::format("{} 1\n{:010} 00000 n \n", n, off);
    file += fmt::format("trailer\n<< /Size {} /Prev {} {} >>\nstartxref\n{}\n%%EOF\n", size, prev,
                        trailer_entries, xref_at);
    return file;
}

inline SharedBuffer share(std::string_view s) {
    return base::share(base::to_vector(s));
}

inline CosResult<Document> open(std::string_view s) {
    return Document::open(share(s));
}

// A new document of one US Letter page whose content stream (Flate
// compressed) holds `content`: 1 is the page tree, 2 the catalog.
inline Document one_page_document(std::string_view content) {
    Document doc = Document::new_empty();
    const ObjRef stream = doc.add(Stream::flate(Dict{}, base::as_span(content)));
    const ObjRef page = doc.add(Dict{{"Type", Object::name("Page")},
                                     {"Parent", Object(ObjRef{1, 0})},
                                     {"MediaBox", Object(Array{0, 0, 612, 792})},
                                     {"Contents", Object(stream)}});
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(Array{Object(page)})},
                 {"Count", Object(1)}});
    return doc;
}

} // namespace quillery::cos::fixtures
