#include "annot/annotations.hpp"

#include "model/page_tree.hpp"

namespace quillery::annot {

std::optional<cos::Document> with_missing_appearances_cached(const cos::Document&,
                                                             AppearanceCache&) {
    return std::nullopt;
}

namespace links {

std::vector<LinkItem> list(const cos::Document& doc) {
    std::vector<LinkItem> out;
    model::PageTree walk(doc);
    std::size_t index = 0;
    for (auto page = walk.next(); page; page = walk.next(), ++index) {
        const cos::Object* annots = page->dict.get("Annots");
        if (!annots) continue;
        cos::SharedObject arr = doc.resolve(*annots);
        const cos::Array* a = arr->as_array();
        if (!a) continue;
        for (const cos::Object& item : *a) {
            auto d = doc.dict(item);
            if (!d || d->name("Subtype") != std::optional<std::string_view>("Link")) continue;
            LinkItem link;
            link.page = index;
            if (auto ref = item.as_ref()) link.reference = *ref;
            if (auto r = model::rect(doc, d->get("Rect")))
                link.rect = {r->x0, r->y0, r->x1, r->y1};
            out.push_back(link);
        }
    }
    return out;
}

} // namespace links

} // namespace quillery::annot
