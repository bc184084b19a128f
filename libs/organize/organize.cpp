#include "organize/organize.hpp"

#include "model/page_tree.hpp"

namespace quillery::organize {

namespace {

std::optional<cos::Dict> catalog(const cos::Document& doc) {
    auto root = doc.root();
    if (!root) return std::nullopt;
    return doc.dict(cos::Object(*root));
}

} // namespace

Result<std::size_t, OrganizeError> page_count(const cos::Document& doc) {
    auto cat = catalog(doc);
    if (!cat || !cat->get("Pages") || !doc.dict(*cat->get("Pages")))
        return std::unexpected(OrganizeError("the document has no page tree"));
    model::PageTree walk(doc);
    std::size_t count = 0;
    while (walk.next()) ++count;
    return count;
}

Result<std::optional<std::string>, OrganizeError> info(const cos::Document& doc,
                                                        std::string_view key) {
    const cos::Object* entry = doc.trailer().get("Info");
    if (!entry) return std::optional<std::string>{};
    auto dict = doc.dict(*entry);
    if (!dict) return std::optional<std::string>{};
    const cos::Object* value = dict->get(key);
    if (!value) return std::optional<std::string>{};
    cos::SharedObject resolved = doc.resolve(*value);
    if (const cos::PdfString* text = resolved->as_string()) return text->to_text();
    return std::optional<std::string>{};
}

Result<void, OrganizeError> set_info(cos::Document& doc, std::string_view key,
                                     std::string_view value) {
    if (key.empty()) return std::unexpected(OrganizeError("the information key is empty"));
    auto change = [&](cos::Dict& dict) {
        if (value.empty())
            dict.remove(key);
        else
            dict.set(std::string(key), cos::Object(cos::PdfString::text(value)));
    };
    const cos::Object* entry = doc.trailer().get("Info");
    if (entry) {
        if (auto ref = entry->as_ref()) {
            auto done = doc.update_dict(*ref, change);
            if (done) return {};
            // A dangling or broken /Info is replaced below.
        } else if (const cos::Dict* direct = entry->as_dict()) {
            // A direct dictionary in the trailer becomes an object of its own,
            // so that the change is an edit an update can carry.
            cos::Dict moved = *direct;
            change(moved);
            const cos::ObjRef ref = doc.add(std::move(moved));
            doc.trailer_mut().set("Info", cos::Object(ref));
            return {};
        }
    }
    cos::Dict fresh;
    change(fresh);
    const cos::ObjRef ref = doc.add(std::move(fresh));
    doc.trailer_mut().set("Info", cos::Object(ref));
    return {};
}

Result<std::size_t, OrganizeError> recover_page_tree(cos::Document&) {
    return std::unexpected(OrganizeError("rebuilding a missing page tree is not available yet"));
}

namespace view {

bool displays_doc_title(const cos::Document& doc) {
    auto cat = catalog(doc);
    if (!cat) return false;
    const cos::Object* prefs = cat->get("ViewerPreferences");
    if (!prefs) return false;
    auto dict = doc.dict(*prefs);
    if (!dict) return false;
    const cos::Object* flag = dict->get("DisplayDocTitle");
    if (!flag) return false;
    return doc.resolve(*flag)->as_bool().value_or(false);
}

} // namespace view

} // namespace quillery::organize
