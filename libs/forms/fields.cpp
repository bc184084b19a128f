#include "forms/fields.hpp"

#include <unordered_set>

#include "model/page_tree.hpp"

namespace quillery::forms {

namespace {

// Deeper field trees are damage or hostility; their lower levels are ignored.
constexpr std::size_t MAX_DEPTH = 64;
constexpr std::size_t MAX_NODES = 1'000'000;

struct Inherited {
    std::string name;
    std::optional<std::string> ft;
    std::uint32_t flags = 0;
    std::optional<cos::Object> value;
};

FieldKind kind_of(const std::optional<std::string>& ft) {
    if (!ft) return FieldKind::Unknown;
    if (*ft == "Tx") return FieldKind::Text;
    if (*ft == "Btn") return FieldKind::Button;
    if (*ft == "Ch") return FieldKind::Choice;
    if (*ft == "Sig") return FieldKind::Signature;
    return FieldKind::Unknown;
}

std::vector<std::string> values_of(const cos::Document& doc, const cos::Object& value) {
    cos::SharedObject v = doc.resolve(value);
    std::vector<std::string> out;
    if (const cos::PdfString* s = v->as_string())
        out.push_back(s->to_text());
    else if (auto n = v->as_name())
        out.emplace_back(*n);
    else if (const cos::Array* a = v->as_array())
        for (const cos::Object& item : *a) {
            cos::SharedObject r = doc.resolve(item);
            if (const cos::PdfString* s = r->as_string()) out.push_back(s->to_text());
            else if (auto n = r->as_name()) out.emplace_back(*n);
        }
    return out;
}

class Walker {
public:
    explicit Walker(const cos::Document& doc)
        : doc_(doc) {}

    void node(cos::ObjRef ref, const Inherited& parent, std::size_t depth) {
        if (depth > MAX_DEPTH || seen_.size() >= MAX_NODES || !seen_.insert(ref).second) return;
        auto dict = doc_.dict(cos::Object(ref));
        if (!dict) return;
        Inherited here = parent;
        if (const cos::Object* t = dict->get("T"))
            if (cos::SharedObject held = doc_.resolve(*t); const cos::PdfString* s = held->as_string()) {
                const std::string partial = s->to_text();
                here.name = here.name.empty() ? partial : here.name + "." + partial;
            }
        if (auto ft = dict->name("FT")) here.ft = std::string(*ft);
        if (auto ff = dict->integer("Ff")) here.flags = static_cast<std::uint32_t>(*ff);
        if (const cos::Object* v = dict->get("V")) here.value = *v;

        std::vector<cos::ObjRef> field_kids;
        std::vector<cos::ObjRef> widget_kids;
        if (const cos::Object* kids = dict->get("Kids")) {
            cos::SharedObject arr = doc_.resolve(*kids);
            if (const cos::Array* a = arr->as_array())
                for (const cos::Object& kid : *a) {
                    auto kref = kid.as_ref();
                    if (!kref) continue;
                    auto kd = doc_.dict(kid);
                    if (!kd) continue;
                    (kd->contains("T") ? field_kids : widget_kids).push_back(*kref);
                }
        }
        if (!field_kids.empty()) {
            for (cos::ObjRef kid : field_kids) node(kid, here, depth + 1);
            return;
        }
        Field field;
        field.reference = ref;
        field.full_name = here.name;
        field.kind = kind_of(here.ft);
        field.flags = here.flags;
        if (here.value) {
            field.has_value = !doc_.resolve(*here.value)->is_null();
            field.values = values_of(doc_, *here.value);
        }
        if (widget_kids.empty())
            field.widgets.push_back(ref);
        else
            for (cos::ObjRef w : widget_kids) {
                seen_.insert(w);
                field.widgets.push_back(w);
            }
        list_.fields.push_back(std::move(field));
    }

    void adopt_page_widgets() {
        model::PageTree walk(doc_);
        while (auto page = walk.next()) {
            const cos::Object* annots = page->dict.get("Annots");
            if (!annots) continue;
            cos::SharedObject arr = doc_.resolve(*annots);
            const cos::Array* a = arr->as_array();
            if (!a) continue;
            for (const cos::Object& item : *a) {
                auto ref = item.as_ref();
                if (!ref || seen_.contains(*ref)) continue;
                auto d = doc_.dict(item);
                if (!d || d->name("Subtype") != std::optional<std::string_view>("Widget")) continue;
                // A widget whose parent field the tree reaches is already listed.
                if (auto parent = d->reference("Parent"); parent && seen_.contains(*parent))
                    continue;
                const std::size_t before = list_.fields.size();
                node(*ref, Inherited{}, 0);
                if (list_.fields.size() > before) ++list_.adopted;
            }
        }
    }

    FieldList take() { return std::move(list_); }

private:
    const cos::Document& doc_;
    std::unordered_set<cos::ObjRef> seen_;
    FieldList list_;
};

std::optional<cos::Dict> acroform(const cos::Document& doc) {
    auto root = doc.root();
    if (!root) return std::nullopt;
    auto cat = doc.dict(cos::Object(*root));
    if (!cat || !cat->get("AcroForm")) return std::nullopt;
    return doc.dict(*cat->get("AcroForm"));
}

} // namespace

Result<FieldList, FormError> fields_with_adopted(const cos::Document& doc) {
    Walker walker(doc);
    if (auto form = acroform(doc))
        if (const cos::Object* fields = form->get("Fields")) {
            cos::SharedObject arr = doc.resolve(*fields);
            if (const cos::Array* a = arr->as_array())
                for (const cos::Object& item : *a)
                    if (auto ref = item.as_ref()) walker.node(*ref, Inherited{}, 0);
        }
    walker.adopt_page_widgets();
    return walker.take();
}

std::vector<Field> password_fields(const cos::Document& doc) {
    std::vector<Field> out;
    auto list = fields_with_adopted(doc);
    if (!list) return out;
    for (Field& f : list->fields)
        if (f.is_password()) out.push_back(std::move(f));
    return out;
}

std::vector<std::pair<std::string, std::string>> password_values(const cos::Document& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Field& f : password_fields(doc))
        if (f.has_value && !f.values.empty() && !f.values.front().empty())
            out.emplace_back(f.full_name, f.values.front());
    return out;
}

namespace {

// Sets /V on the field dictionary that holds it (the terminal field, or the
// ancestor it inherits /V from is left alone: the terminal one takes it).
Result<void, FormError> set_value(cos::Document& doc, const Field& field, cos::Object value) {
    auto done = doc.update_dict(field.reference, [&](cos::Dict& d) { d.set("V", value); });
    if (!done) return std::unexpected(FormError(done.error().text()));
    return {};
}

// An empty appearance: the widget shows nothing rather than stale characters.
Result<void, FormError> blank_appearance(cos::Document& doc, cos::ObjRef widget) {
    auto dict = doc.dict(cos::Object(widget));
    if (!dict || !dict->contains("AP")) return {};
    double w = 0, h = 0;
    if (const cos::Object* rect = dict->get("Rect"))
        if (auto r = model::rect(doc, rect)) {
            w = std::abs(r->x1 - r->x0);
            h = std::abs(r->y1 - r->y0);
        }
    cos::Dict sd{{"Type", cos::Object::name("XObject")},
                 {"Subtype", cos::Object::name("Form")},
                 {"BBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(w),
                                                 cos::Object(h)})}};
    const cos::ObjRef blank = doc.add(cos::Object(cos::Stream::from_raw(std::move(sd), {})));
    auto done = doc.update_dict(widget, [&](cos::Dict& d) {
        d.set("AP", cos::Object(cos::Dict{{"N", cos::Object(blank)}}));
    });
    if (!done) return std::unexpected(FormError(done.error().text()));
    return {};
}

} // namespace

Result<void, FormError> clear_password_values(cos::Document& doc) {
    for (const Field& f : password_fields(doc)) {
        if (f.has_value) QTRY_VOID(set_value(doc, f, cos::Object::string("")));
        for (cos::ObjRef w : f.widgets) QTRY_VOID(blank_appearance(doc, w));
    }
    return {};
}

Result<void, FormError> restore_password_values(
    cos::Document& doc, const std::vector<std::pair<std::string, std::string>>& values) {
    if (values.empty()) return {};
    for (const Field& f : password_fields(doc))
        for (const auto& [name, value] : values)
            if (name == f.full_name) {
                QTRY_VOID(set_value(doc, f, cos::Object(cos::PdfString::text(value))));
                break;
            }
    return {};
}

bool need_appearances(const cos::Document& doc) {
    auto form = acroform(doc);
    if (!form) return false;
    const cos::Object* flag = form->get("NeedAppearances");
    return flag && doc.resolve(*flag)->as_bool().value_or(false);
}

std::optional<cos::Document> with_field_appearances_cached(const cos::Document&,
                                                          FieldAppearanceCache&) {
    return std::nullopt;
}

} // namespace quillery::forms
