#include "render/doc_record.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "render/page_renderer.hpp"

namespace quillery::render::inspect {

namespace {

std::optional<cos::Dict> catalog(const cos::Document& doc) {
    auto root = doc.root();
    if (!root) return std::nullopt;
    return doc.dict(cos::Object(*root));
}

std::vector<cos::ObjRef> refs_of(const cos::Document& doc, const cos::Object* value) {
    std::vector<cos::ObjRef> out;
    if (!value) return out;
    cos::SharedObject arr = doc.resolve(*value);
    if (const cos::Array* a = arr->as_array())
        for (const cos::Object& item : *a)
            if (auto r = item.as_ref()) out.push_back(*r);
    return out;
}

void read_layers(const cos::Document& doc, const cos::Dict& cat, DocInfo& info) {
    const cos::Object* props_entry = cat.get("OCProperties");
    if (!props_entry) return;
    auto props = doc.dict(*props_entry);
    if (!props) return;
    std::unordered_set<cos::ObjRef> off;
    if (const cos::Object* d_entry = props->get("D"))
        if (auto d = doc.dict(*d_entry)) {
            if (d->name("BaseState") == std::optional<std::string_view>("OFF")) {
                for (cos::ObjRef r : refs_of(doc, props->get("OCGs"))) off.insert(r);
                for (cos::ObjRef r : refs_of(doc, d->get("ON"))) off.erase(r);
            }
            for (cos::ObjRef r : refs_of(doc, d->get("OFF"))) off.insert(r);
            if (const cos::Object* groups = d->get("RBGroups")) {
                cos::SharedObject arr = doc.resolve(*groups);
                if (const cos::Array* a = arr->as_array())
                    for (const cos::Object& g : *a) {
                        auto members = refs_of(doc, &g);
                        if (!members.empty()) info.radio_groups.push_back(std::move(members));
                    }
            }
        }
    std::unordered_set<cos::ObjRef> listed;
    for (cos::ObjRef r : refs_of(doc, props->get("OCGs"))) {
        if (!listed.insert(r).second) continue;
        Layer layer;
        layer.reference = r;
        layer.visible = !off.contains(r);
        if (auto d = doc.dict(cos::Object(r)))
            if (const cos::Object* name = d->get("Name"))
                if (cos::SharedObject held = doc.resolve(*name); const cos::PdfString* s = held->as_string())
                    layer.name = s->to_text();
        info.layers.push_back(std::move(layer));
    }
}

void read_info(const cos::Document& doc, DocInfo& info) {
    const cos::Object* entry = doc.trailer().get("Info");
    if (!entry) return;
    auto dict = doc.dict(*entry);
    if (!dict) return;
    for (std::size_t i = 0; i < INFO_KEYS.size(); ++i)
        if (const cos::Object* v = dict->get(INFO_KEYS[i]))
            if (cos::SharedObject held = doc.resolve(*v); const cos::PdfString* s = held->as_string())
                info.info[i] = s->to_text();
}

struct FontsSeen {
    std::unordered_set<cos::ObjRef> fonts;
    std::unordered_set<std::string> names;
};

// The fonts a page's resources name, by their /BaseFont (Type 3 fonts by
// their resource name), each name once.
void read_fonts(const cos::Document& doc, const cos::Dict& page, FontsSeen& seen,
                std::vector<std::string>& out) {
    const cos::Object* resources = page.get("Resources");
    if (!resources) return;
    auto res = doc.dict(*resources);
    if (!res || !res->get("Font")) return;
    const cos::Object& font_entry = *res->get("Font");
    if (auto ref = font_entry.as_ref()) {
        // Pages usually share one font dictionary: look through it once.
        if (!seen.fonts.insert(*ref).second) return;
    }
    auto fonts = doc.dict(font_entry);
    if (!fonts) return;
    for (const auto& [key, value] : *fonts) {
        if (auto ref = value.as_ref(); ref && !seen.fonts.insert(*ref).second) continue;
        auto font = doc.dict(value);
        if (!font) continue;
        std::string name;
        if (auto base = font->name("BaseFont"))
            name = std::string(*base);
        else
            name = key;
        if (seen.names.insert(name).second) out.push_back(std::move(name));
    }
}

OpenError not_readable(std::string detail) {
    return OpenError(OpenError::Unreadable{std::move(detail)});
}

} // namespace

std::expected<DocInfo, OpenError> inspect(base::SharedBuffer bytes, const std::string* password) {
    const std::uint64_t size = bytes ? bytes->size() : 0;
    auto opened = open_document(std::move(bytes), password);
    if (!opened) return std::unexpected(opened.error());
    const cos::Document& doc = (*opened)->doc;
    DocInfo info;
    info.version = doc.version();
    info.encrypted = doc.reading_handler() != nullptr;
    info.file_size = size;
    read_info(doc, info);
    info.pages.reserve((*opened)->pages.size());
    FontsSeen fonts_seen;
    std::size_t index = 0;
    for (const model::Page& page : (*opened)->pages) {
        PageInfo p;
        const model::Rectangle box = page.crop(doc);
        p.box = {float(box.x0), float(box.y0), float(box.x1), float(box.y1)};
        const auto [w, h] = page.display_size(doc);
        p.width = float(w);
        p.height = float(h);
        p.rotation = page.rotation(doc);
        info.pages.push_back(p);
        read_fonts(doc, page.dict, fonts_seen, info.fonts);
        if (const cos::Object* annots = page.dict.get("Annots")) {
            cos::SharedObject arr = doc.resolve(*annots);
            if (const cos::Array* a = arr->as_array())
                for (const cos::Object& item : *a) {
                    auto d = doc.dict(item);
                    if (!d) continue;
                    Annotation an;
                    an.page = index;
                    an.subtype = std::string(d->name("Subtype").value_or(""));
                    an.reference = item.as_ref();
                    info.annotations.push_back(std::move(an));
                }
        }
        ++index;
    }
    if (auto cat = catalog(doc)) {
        read_layers(doc, *cat, info);
        if (const cos::Object* form_entry = cat->get("AcroForm"))
            if (auto form = doc.dict(*form_entry); form && form->contains("XFA"))
                info.warnings.emplace_back(XFA_NOT_READ);
    }
    for (const std::string& note : doc.repair_notes()) info.warnings.push_back(note);
    return info;
}

std::expected<void, OpenError> check_pages(base::SharedBuffer bytes, const std::string* password,
                                           std::size_t expected) {
    auto doc = cos::Document::open_as(std::move(bytes),
                                      password ? cos::Credentials::password(*password)
                                               : cos::Credentials::none(),
                                      cos::max_decoded_size);
    if (!doc) {
        if (doc.error().kind() == cos::CosError::Kind::UnsupportedSecurity)
            return std::unexpected(
                OpenError(OpenError::Other{"encryption not supported: " + doc.error().message()}));
        return std::unexpected(OpenError::from(doc.error()));
    }
    model::PageTree walk(*doc);
    std::size_t found = 0;
    while (walk.next()) ++found;
    if (found == 0 && expected != 0)
        return std::unexpected(not_readable("no readable page tree or cross-reference data was found"));
    if (found != expected)
        return std::unexpected(
            not_readable(fmt::format("the edit changed the page count from {} to {}", expected, found)));
    return {};
}

} // namespace quillery::render::inspect
