// Documents the micro benchmarks share, made once per size and kept.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <string>

#include "cos/document.hpp"
#include "cos/writer_full.hpp"

namespace quillery::bench {

// The bytes of a document of `pages` pages, each with its own content
// stream and a shared font, written by the full rewrite.
inline const base::SharedBuffer& many_pages(std::uint32_t pages) {
    static std::map<std::uint32_t, base::SharedBuffer> made;
    auto& slot = made[pages];
    if (slot) return slot;
    cos::Document doc = cos::Document::new_empty();
    const cos::ObjRef font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                               {"Subtype", cos::Object::name("Type1")},
                                               {"BaseFont", cos::Object::name("Helvetica")}});
    cos::Array kids;
    const cos::ObjRef pages_ref{1, 0};
    for (std::uint32_t i = 0; i < pages; ++i) {
        std::string content;
        for (int line = 0; line < 30; ++line)
            content += fmt::format("BT /F1 12 Tf 72 {} Td (Page {} line {}) Tj ET\n",
                                   720 - line * 20, i + 1, line);
        const cos::ObjRef c =
            doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, base::as_span(content))));
        const cos::Dict resources{{"Font", cos::Object(cos::Dict{{"F1", cos::Object(font)}})}};
        kids.push_back(cos::Object(doc.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                                     {"Parent", cos::Object(pages_ref)},
                                                     {"Contents", cos::Object(c)},
                                                     {"Resources", cos::Object(resources)}})));
    }
    doc.set(1, 0,
            cos::Dict{{"Type", cos::Object::name("Pages")},
                      {"Kids", cos::Object(std::move(kids))},
                      {"Count", cos::Object(pages)},
                      {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0),
                                                          cos::Object(612), cos::Object(792)})}});
    cos::WriteOptions options;
    options.id_seed = 1;
    options.object_streams = false;
    slot = base::share(std::move(*cos::write_full_with_flate_level(doc, options, 6)));
    return slot;
}

} // namespace quillery::bench
