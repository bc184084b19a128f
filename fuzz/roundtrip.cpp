// Saves whatever opens, as a full rewrite (with and without object streams)
// and as an incremental update after a small edit, each with a new object
// (the Info dictionary of the date, an object the catalog names), and
// reopens the bytes:
// when the original has a catalog, the rewrite must open, need no repair,
// keep the page count and give every page the same decoded content (the
// update too when the original needed no repair). A violation aborts with
// the reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a reader sees of each page: its content streams decoded, one after
// the other; nothing for a page whose content the original cannot decode
// within the limit (a writer may carry such data as it finds it).
using PageContents = std::vector<std::optional<base::ByteVector>>;

constexpr std::uint64_t content_limit = 4u << 20;

std::optional<base::ByteVector> decoded_contents(const cos::Document& doc, const cos::Dict& page) {
    const cos::Object* contents = page.get("Contents");
    if (!contents) return base::ByteVector{};
    const cos::SharedObject resolved = doc.resolve(*contents);
    std::vector<cos::SharedObject> streams;
    if (const cos::Array* parts = resolved->as_array()) {
        for (const cos::Object& part : *parts) streams.push_back(doc.resolve(part));
    } else {
        streams.push_back(resolved);
    }
    base::ByteVector all;
    for (const cos::SharedObject& s : streams) {
        const cos::Stream* stream = s->as_stream();
        if (!stream) continue;
        auto decoded = stream->decoded_within(content_limit);
        if (!decoded || all.size() + decoded->size() > content_limit) return std::nullopt;
        all.insert(all.end(), decoded->begin(), decoded->end());
    }
    return all;
}

PageContents page_contents(const cos::Document& doc) {
    PageContents out;
    for (const model::Page& page : model::pages(doc)) out.push_back(decoded_contents(doc, page.dict));
    return out;
}

// `expect_clean`: the reopened file must need no repair and keep the page
// count. Without it (an original whose /Root is no catalog) the saved bytes
// are only read back: what is reachable from such a root may hold no catalog
// at all, and a rebuild from object headers then fails or finds whatever the
// written stream data happen to contain.
void check(const char* how, const cos::CosResult<base::ByteVector>& saved,
           const PageContents& pages, bool expect_clean) {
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
    const PageContents now = page_contents(*again);
    if (now.size() != pages.size())
        violation(fmt::format("{}: {} pages became {}", how, pages.size(), now.size()));
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i] && now[i] != pages[i])
            violation(fmt::format("{}: the content of page {} changed ({} bytes became {})", how,
                                  i + 1, pages[i]->size(), now[i] ? now[i]->size() : 0));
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
    const PageContents pages = page_contents(*doc);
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
