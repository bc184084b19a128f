// Verbs of the fonts component: the fonts of a document's pages.
#include "qbench.hpp"

#include <set>

#include "cos/document.hpp"
#include "fonts/pdf.hpp"
#include "model/page_tree.hpp"

namespace {

using quillery::cos::Dict;
using quillery::cos::Document;
using quillery::cos::Object;

std::string name_or(const Document& doc, const Dict& d, std::string_view key,
                    std::string_view absent) {
    const Object* v = d.get(key);
    if (!v) return std::string(absent);
    const auto resolved = doc.resolve(*v);
    if (const auto n = resolved->as_name()) return std::string(*n);
    if (resolved->as_stream()) return "stream";
    if (const Dict* e = resolved->as_dict()) {
        const auto base = e->name("BaseEncoding");
        return std::string(base.value_or("dict")) +
               (e->contains("Differences") ? "+Differences" : "");
    }
    return std::string(absent);
}

// One line per font of the pages: its kind, whether its program is embedded,
// its encoding and whether it maps codes to text.
int fonts(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench fonts FILE");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    auto doc = Document::open(quillery::base::share(std::move(*data)));
    if (!doc) return qbench::fail(doc.error().text());

    std::set<std::uint32_t> seen_refs;
    std::size_t count = 0;
    for (const auto& page : quillery::model::pages(*doc)) {
        const Object* resources = page.dict.get("Resources");
        const auto res = resources ? doc->dict(*resources) : std::nullopt;
        const Object* font_entry = res ? res->get("Font") : nullptr;
        const auto fonts = font_entry ? doc->dict(*font_entry) : std::nullopt;
        if (!fonts) continue;
        for (const auto& [key, value] : fonts->entries()) {
            if (const auto ref = value.as_ref(); ref && !seen_refs.insert(ref->num).second)
                continue;
            const auto font = doc->dict(value);
            if (!font) continue;
            ++count;
            const auto metrics = quillery::fonts::Metrics::from_dict(*doc, *font);
            std::string type(font->name("Subtype").value_or("Type1"));
            Dict holder = *font;
            if (const Object* descendants = font->get("DescendantFonts")) {
                const auto list = doc->resolve(*descendants);
                if (list->as_array() && !list->as_array()->empty())
                    if (auto d = doc->dict(list->as_array()->front())) {
                        type += "/" + std::string(d->name("Subtype").value_or("?"));
                        holder = std::move(*d);
                    }
            }
            const Object* descriptor_entry = holder.get("FontDescriptor");
            const auto descriptor = descriptor_entry ? doc->dict(*descriptor_entry) : std::nullopt;
            const bool embedded = descriptor && (descriptor->contains("FontFile") ||
                                                 descriptor->contains("FontFile2") ||
                                                 descriptor->contains("FontFile3"));
            const Object* to_unicode = font->get("ToUnicode");
            const auto tu = to_unicode ? doc->resolve(*to_unicode) : nullptr;
            const bool maps = tu && (tu->as_stream() || tu->as_name());
            fmt::print("name={} type={} embedded={} encoding={} tounicode={} subset={} "
                       "code_len={}\n",
                       metrics.name.empty() ? "-" : metrics.name, type, embedded ? "yes" : "no",
                       name_or(*doc, *font, "Encoding", "none"), maps ? "yes" : "no",
                       metrics.subset ? "yes" : "no", metrics.code_len);
        }
    }
    if (count == 0) fmt::print("fonts=0\n");
    return 0;
}

QBENCH_VERB("fonts", "FILE  (one line per font of the pages: kind, embedding, encoding, ToUnicode)",
            fonts);

} // namespace
