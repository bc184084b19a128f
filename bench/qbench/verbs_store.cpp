// Verbs of the object store: open a file, walk every object.
#include "qbench.hpp"

#include "cos/document.hpp"
#include "model/page_tree.hpp"

namespace {

using quillery::cos::Credentials;
using quillery::cos::Document;

// Opens with `--password P` when given, else without a password.
std::optional<Document> open_file(const std::string& path, qbench::Args args = {}) {
    auto data = qbench::read_input(path);
    if (!data) return std::nullopt;
    const auto password = qbench::option(args, "password");
    auto doc = Document::open_as(quillery::base::share(std::move(*data)),
                                 password ? Credentials::password(*password) : Credentials::none(),
                                 quillery::cos::max_decoded_size);
    if (!doc) {
        qbench::fail(doc.error().text());
        return std::nullopt;
    }
    return std::move(*doc);
}

int open(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench open FILE [--password P]");
    auto doc = open_file(pos[0], args);
    if (!doc) return 1;
    const std::size_t pages = quillery::model::pages(*doc).size();
    std::string encryption = "encryption=none";
    if (const auto& handler = doc->reading_handler()) {
        const auto permissions = handler->permissions();
        encryption = fmt::format("r={} v={} p={} access={}", handler->dict().r, handler->dict().v,
                                 static_cast<std::int32_t>(permissions.bits),
                                 permissions.full_access ? "owner" : "user");
    }
    fmt::print("pages={} objects={} repairs={} version={} {}\n", pages,
               doc->object_numbers().size(), doc->repair_notes().size(), doc->version(),
               encryption);
    return 0;
}

int walk(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench walk FILE [--password P]");
    auto doc = open_file(pos[0], args);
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

QBENCH_VERB("open",
            "FILE [--password P]  (open a PDF: pages, objects, repair notes, version, encryption)",
            open);
QBENCH_VERB("walk", "FILE [--password P]  (open, load every object, decode every stream)", walk);

} // namespace
