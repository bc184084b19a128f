// Verbs of the object store: open a file, walk every object.
#include "qbench.hpp"

#include "cos/document.hpp"
#include "model/page_tree.hpp"

namespace {

using quillery::cos::Document;

std::optional<Document> open_file(const std::string& path) {
    auto data = qbench::read_input(path);
    if (!data) return std::nullopt;
    auto doc = Document::open(quillery::base::share(std::move(*data)));
    if (!doc) {
        qbench::fail(doc.error().text());
        return std::nullopt;
    }
    return std::move(*doc);
}

int open(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench open FILE");
    auto doc = open_file(pos[0]);
    if (!doc) return 1;
    const std::size_t pages = quillery::model::pages(*doc).size();
    fmt::print("pages={} objects={} repairs={} version={}\n", pages, doc->object_numbers().size(),
               doc->repair_notes().size(), doc->version());
    return 0;
}

int walk(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench walk FILE");
    auto doc = open_file(pos[0]);
    if (!doc) return 1;
    std::uint64_t objects = 0, streams = 0, decoded = 0, failures = 0;
    auto scan = doc->scan_objects_checked();
    while (auto item = scan.next()) {
        ++objects;
        if (!item->object) {
            ++failures;
            continue;
        }
        const auto* s = (*item->object)->as_stream();
        if (!s) continue;
        ++streams;
        auto bytes = s->decoded_within(quillery::cos::max_decoded_size);
        if (bytes) {
            decoded += bytes->size();
        } else {
            ++failures;
        }
    }
    fmt::print("objects={} streams={} decoded_bytes={} failures={}\n", objects, streams, decoded,
               failures);
    return 0;
}

QBENCH_VERB("open", "FILE  (open a PDF: pages, objects, repair notes, version)", open);
QBENCH_VERB("walk", "FILE  (open, load every object, decode every stream)", walk);

} // namespace
