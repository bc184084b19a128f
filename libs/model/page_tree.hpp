// The page tree: the pages of a document in order, with the inheritable
// attributes copied into each, guarded against cycles and oversized trees;
// and the geometry of a page (visible rectangle, rotation, user unit,
// displayed size, view matrix). Values are read through the object store, so
// indirect entries are followed. Nothing here fails: damage shrinks the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/document.hpp"

namespace quillery::model {

struct Rectangle {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const Rectangle&) const = default;
};

// US Letter in points, for a page without a usable /MediaBox.
inline constexpr Rectangle default_media_box{0, 0, 612, 792};
// A walk loads at most this many nodes (it ends once more are visited).
inline constexpr std::size_t max_visited_nodes = 999'999;
// The inherited values copied into the pages of one walk weigh at most this.
inline constexpr std::uint64_t inherit_weight_budget = 1'073'741'824;
// weight() gives up below this depth: such an object outweighs any budget.
inline constexpr unsigned max_weight_depth = 256;
// The largest user unit honoured.
inline constexpr double max_user_unit = 75'000;

// A page as the walk yields it: its dictionary with inherited attributes
// appended, and the reference by which its parent names it.
struct Page {
    cos::Dict dict;
    cos::ObjRef id;

    // The visible rectangle: the media box cut by a crop box that overlaps it.
    Rectangle crop(const cos::Document& doc) const;
    // 0, 90, 180 or 270.
    int rotation(const cos::Document& doc) const;
    // From 1 to 75,000.
    double user_unit(const cos::Document& doc) const;
    // Width and height as displayed (user unit applied, swapped when rotated).
    std::pair<double, double> display_size(const cos::Document& doc) const;
    // a b c d e f of the matrix from display space to user space.
    std::array<double, 6> view_matrix(const cos::Document& doc) const;
};

// An estimate of an object's memory: 56 per object plus the bytes of strings,
// names and keys; streams count their dictionary only. Saturates.
std::uint64_t weight(const cos::Object& object, unsigned depth = 0);

// The rectangle of a four-number array (indirect elements followed).
std::optional<Rectangle> rect(const cos::Document& doc, const cos::Object* object);

// The walk over the page tree, one page at a time.
class PageTree {
public:
    // A walk from the catalog's /Pages; empty when the tree cannot be found.
    explicit PageTree(const cos::Document& doc);
    std::optional<Page> next();

private:
    // The inheritable attributes in the order they are handled.
    static constexpr std::array<std::string_view, 4> inheritable = {"Resources", "MediaBox",
                                                                    "CropBox", "Rotate"};
    struct Inherited {
        cos::SharedObject node;
        std::uint64_t weight = 0;
    };
    struct Frame {
        cos::SharedObject node;
        std::size_t next = 0;
        std::array<std::optional<Inherited>, 4> slots;
    };

    const cos::Document* doc_;
    std::vector<Frame> stack_;
    std::unordered_set<cos::ObjRef> visited_;
    std::uint64_t budget_ = inherit_weight_budget;
};

// The pages in document order.
std::vector<Page> pages(const cos::Document& doc);

} // namespace quillery::model
