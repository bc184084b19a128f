// Saves whatever opens, as a full rewrite (with and without object streams)
// and as an incremental update after a small edit, each with a new object
// (the Info dictionary of the date, an object the catalog names), and
// reopens the bytes:
// when the original has a catalog, the rewrite must open, need no repair and
// keep the page count (the update too when the original needed no repair). A
// violation aborts with the reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/incremental.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"
#include "model/page_tree.hpp"

namespace {

using namespace quillery;

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "roundtrip violation: %s\n", what.c_str());
    std::abort();
}

// `expect_clean`: the reopened file must need no repair and keep the page
// count. Without it (an original whose /Root is no catalog) the saved bytes
// are only read back: what is reachable from such a root may hold no catalog
// at all, and a rebuild from object headers then fails or finds whatever the
// written stream data happen to contain.
void check(const char* how, const cos::CosResult<base::ByteVector>& saved, std::size_t pages,
           bool expect_clean) {
    if (!saved) violation(fmt::format("{}: save failed: {}", how, saved.error().text()));
    auto again = cos::Document::open(base::share(base::ByteVector(*saved)));
    if (!expect_clean) {
        if (again) (void)model::pages(*again).size();
        return;
    }
    if (!again) violation(fmt::format("{}: reopening failed: {}", how, again.error().text()));
    if (!again->repair_notes().empty())
        violation(
            fmt::format("{}: reopening needed repair: {}", how, again->repair_notes().front()));
    const std::size_t now = model::pages(*again).size();
    if (now != pages) violation(fmt::format("{}: {} pages became {}", how, pages, now));
}

// The opener's own test of a catalog: without one, no reader can do better
// with the rewritten file than with the original, and rebuilding is expected.
bool has_catalog(const cos::Document& doc) {
    const auto root = doc.root();
    if (!root) return false;
    const cos::SharedObject catalog = doc.get(root->num);
    const cos::Dict* d = catalog->as_dict();
    return d &&
           (d->name("Type") == std::optional<std::string_view>("Catalog") || d->contains("Pages"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = cos::Document::open(base::share(base::ByteVector(data, data + size)));
    if (!doc) return 0;
    const std::size_t pages = model::pages(*doc).size();
    const bool catalog = has_catalog(*doc);
    // The date goes into the Info dictionary, a new object where there is
    // none: new numbers must stay clear of every number the file names, also
    // through references left dangling by damage.
    cos::WriteOptions options;
    options.id_seed = 1;
    options.mod_date = cos::pdf_date(1700000000);

    for (bool object_streams : {true, false}) {
        options.object_streams = object_streams;
        check(object_streams ? "full rewrite with object streams" : "full rewrite",
              cos::write_full_with_flate_level(*doc, options, 1), pages, catalog);
    }

    // An edit of an object of the file and a new object, as saving usually
    // carries.
    cos::Document edited = *doc;
    if (const auto root = edited.root()) {
        const cos::ObjRef added = edited.add(cos::Object::string("added"));
        (void)edited.update_dict(*root, [&](cos::Dict& d) {
            d.set("QLRoundtrip", cos::Object(true));
            d.set("QLAdded", cos::Object(added));
        });
    }
    options.object_streams = true;
    options.free_unlinked = true;
    // The update keeps the original bytes: damage in them stays.
    check("incremental update", cos::write_incremental(edited, options), pages,
          catalog && doc->repair_notes().empty());
    return 0;
}
