#include "organize/pages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

#include "model/page_tree.hpp"

namespace quillery::organize {

namespace {

OrganizeError error(std::string text) {
    return OrganizeError(std::move(text));
}

// The catalog's /Pages reference, the root of the tree.
Result<cos::ObjRef, OrganizeError> tree_root(const cos::Document& doc) {
    auto root = doc.root();
    std::optional<cos::Dict> cat = root ? doc.dict(cos::Object(*root)) : std::nullopt;
    const cos::Object* pages = cat ? cat->get("Pages") : nullptr;
    std::optional<cos::ObjRef> ref = pages ? pages->as_ref() : std::nullopt;
    if (!ref || !doc.dict(*pages)) return std::unexpected(error("the document has no page tree"));
    return *ref;
}

std::vector<model::Page> walk(const cos::Document& doc) {
    std::vector<model::Page> out;
    model::PageTree tree(doc);
    while (auto page = tree.next()) out.push_back(std::move(*page));
    return out;
}

// The list checked against the page count, each page once, in listed order.
Result<std::vector<std::size_t>, OrganizeError> checked(const std::vector<std::size_t>& list,
                                                        std::size_t count) {
    if (list.empty()) return std::unexpected(error("no pages were chosen"));
    std::vector<std::size_t> out;
    std::set<std::size_t> seen;
    for (std::size_t page : list) {
        if (page >= count)
            return std::unexpected(error(fmt::format(
                "page {} is not in the document, which has {} page{}", page + 1, count,
                count == 1 ? "" : "s")));
        if (seen.insert(page).second) out.push_back(page);
    }
    return out;
}

constexpr std::array<std::string_view, 4> inheritable = {"Resources", "MediaBox", "CropBox",
                                                         "Rotate"};

// Makes the tree one level deep with the pages in `order`: the root's kids
// become the page list, and a page that hung below another node takes that
// node's inherited attributes into its own dictionary and the root as parent.
// The nodes left out are no longer reachable and are not written by a full
// save; an update keeps them as they were.
Result<void, OrganizeError> rebuild(cos::Document& doc, cos::ObjRef root,
                                    const std::vector<model::Page>& order) {
    for (const model::Page& page : order) {
        auto stored = doc.dict(cos::Object(page.id));
        if (!stored) return std::unexpected(error("a page of the document could not be read"));
        const std::optional<cos::ObjRef> parent = stored->reference("Parent");
        if (parent && parent->num == root.num) continue;
        auto done = doc.update_dict(page.id, [&](cos::Dict& dict) {
            for (std::string_view key : inheritable)
                if (!dict.get(key))
                    if (const cos::Object* value = page.dict.get(key))
                        dict.set(std::string(key), *value);
            dict.set("Parent", cos::Object(root));
        });
        if (!done) return std::unexpected(error("a page of the document could not be changed"));
    }
    cos::Array kids;
    kids.reserve(order.size());
    for (const model::Page& page : order) kids.emplace_back(page.id);
    const auto count = static_cast<std::int64_t>(order.size());
    auto done = doc.update_dict(root, [&](cos::Dict& dict) {
        dict.set("Kids", cos::Object(std::move(kids)));
        dict.set("Count", cos::Object(count));
    });
    if (!done) return std::unexpected(error("the page tree could not be changed"));
    return {};
}

} // namespace

Result<std::vector<cos::ObjRef>, OrganizeError> pages(const cos::Document& doc) {
    QTRY(tree_root(doc));
    std::vector<cos::ObjRef> out;
    for (const model::Page& page : walk(doc)) out.push_back(page.id);
    return out;
}

Result<int, OrganizeError> page_rotation(const cos::Document& doc, std::size_t page) {
    QTRY(tree_root(doc));
    const std::vector<model::Page> all = walk(doc);
    const auto list = QTRY(checked({page}, all.size()));
    return all[list.front()].rotation(doc);
}

Result<void, OrganizeError> rotate_pages(cos::Document& doc, const std::vector<std::size_t>& list,
                                         std::int64_t degrees) {
    if (degrees % 90 != 0) return std::unexpected(error("rotation must be a multiple of 90 degrees"));
    QTRY(tree_root(doc));
    const std::vector<model::Page> all = walk(doc);
    const auto chosen = QTRY(checked(list, all.size()));
    const auto turn = static_cast<int>(((degrees % 360) + 360) % 360);
    std::set<std::uint32_t> done_objects;
    for (std::size_t index : chosen) {
        const model::Page& page = all[index];
        // A page object listed in the tree twice turns once.
        if (!done_objects.insert(page.id.num).second) continue;
        const int now = page.rotation(doc);
        const std::int64_t next = (now + turn) % 360;
        auto done = doc.update_dict(page.id, [&](cos::Dict& dict) {
            if (next == 0 && !page.dict.get("Rotate"))
                dict.remove("Rotate");
            else
                dict.set("Rotate", cos::Object(next));
        });
        if (!done) return std::unexpected(error("a page of the document could not be changed"));
    }
    return {};
}

Result<void, OrganizeError> delete_pages(cos::Document& doc, const std::vector<std::size_t>& list) {
    const cos::ObjRef root = QTRY(tree_root(doc));
    const std::vector<model::Page> all = walk(doc);
    const auto chosen = QTRY(checked(list, all.size()));
    if (chosen.size() >= all.size())
        return std::unexpected(error("a document must keep at least one page"));
    const std::set<std::size_t> gone(chosen.begin(), chosen.end());
    std::vector<model::Page> order;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!gone.contains(i)) order.push_back(all[i]);
    return rebuild(doc, root, order);
}

Result<void, OrganizeError> move_pages(cos::Document& doc, const std::vector<std::size_t>& list,
                                       std::size_t target) {
    const cos::ObjRef root = QTRY(tree_root(doc));
    const std::vector<model::Page> all = walk(doc);
    const auto chosen = QTRY(checked(list, all.size()));
    if (target > all.size())
        return std::unexpected(error(fmt::format(
            "position {} is not in the document, which has {} page{}", target + 1, all.size(),
            all.size() == 1 ? "" : "s")));
    const std::set<std::size_t> moving(chosen.begin(), chosen.end());
    std::vector<model::Page> order;
    std::size_t insert_at = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (moving.contains(i)) continue;
        if (i < target) ++insert_at;
        order.push_back(all[i]);
    }
    std::vector<model::Page> moved;
    for (std::size_t i : chosen) moved.push_back(all[i]);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(insert_at), moved.begin(), moved.end());
    return rebuild(doc, root, order);
}

Result<void, OrganizeError> reverse_pages(cos::Document& doc, const std::vector<std::size_t>& list) {
    const cos::ObjRef root = QTRY(tree_root(doc));
    const std::vector<model::Page> all = walk(doc);
    auto chosen = QTRY(checked(list, all.size()));
    if (chosen.size() < 2) return std::unexpected(error("choose at least two pages to reverse"));
    std::sort(chosen.begin(), chosen.end());
    std::vector<model::Page> order = all;
    for (std::size_t i = 0; i < chosen.size(); ++i) order[chosen[i]] = all[chosen[chosen.size() - 1 - i]];
    return rebuild(doc, root, order);
}

Result<void, OrganizeError> insert_blank_page(cos::Document& doc, std::size_t position,
                                              double width, double height) {
    const cos::ObjRef root = QTRY(tree_root(doc));
    if (!std::isfinite(width) || !std::isfinite(height) || width < 3 || height < 3 ||
        width > 14400 || height > 14400)
        return std::unexpected(error("a page must be between 3 and 14,400 points wide and high"));
    std::vector<model::Page> order = walk(doc);
    if (position > order.size())
        return std::unexpected(error(fmt::format(
            "position {} is not in the document, which has {} page{}", position + 1, order.size(),
            order.size() == 1 ? "" : "s")));
    const cos::ObjRef contents = doc.add(cos::Object(cos::Stream::from_raw(cos::Dict{}, {})));
    cos::Dict page{{"Type", cos::Object::name("Page")},
                   {"Parent", cos::Object(root)},
                   {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0),
                                                      cos::Object(width), cos::Object(height)})},
                   {"Resources", cos::Object(cos::Dict{})},
                   {"Contents", cos::Object(contents)}};
    model::Page blank{page, doc.add(page)};
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), std::move(blank));
    return rebuild(doc, root, order);
}

} // namespace quillery::organize
