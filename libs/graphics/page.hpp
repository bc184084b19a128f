// A page as the page interpreter reads it: its boxes, user unit, rotation and
// initial transform, its resources, and a content reader that decodes the
// page's content streams one after another under a size limit, handing the
// bytes out piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "graphics/path.hpp"
#include "graphics/resources.hpp"
#include "model/page_tree.hpp"

namespace quillery::graphics {

class ContentReader {
public:
    // The streams of a Contents value (a stream, or an array of streams and
    // references to streams; other elements are skipped), decoded lazily,
    // each charged to this thread's content budget; at most `limit` bytes in
    // all.
    ContentReader(const cos::Document& doc, const cos::Object* contents, std::uint64_t limit);

    // Appends at least `want` bytes to `out` unless the content ends first
    // (streams are joined with one space). Returns the bytes appended.
    std::size_t read(base::ByteVector& out, std::size_t want);
    // Nothing more will come.
    bool exhausted() const;
    // A stream was left out because the limit ran out.
    bool hit_limit() const { return hit_limit_; }
    // Decoded bytes handed out so far.
    std::uint64_t delivered() const { return delivered_; }

private:
    bool load_next();

    const cos::Document* doc_;
    std::vector<cos::SharedObject> streams_;
    std::size_t next_ = 0;
    base::ByteVector current_;
    std::size_t offset_ = 0;
    std::uint64_t limit_;
    std::uint64_t delivered_ = 0;
    bool hit_limit_ = false;
};

class PageView {
public:
    PageView(const cos::Document& doc, model::Page page);

    const model::Page& page() const { return page_; }
    const cos::Dict& dict() const { return page_.dict; }
    const cos::Document& document() const { return *doc_; }

    Rect media_box() const { return media_; }
    // The crop box as written, the media box when absent.
    Rect crop_box() const { return crop_; }
    // The crop box cut by the media box: left and bottom the larger, right
    // and top the smaller of each pair (a coordinate that is not a number
    // gives the other box's).
    Rect page_box() const;
    double user_unit() const { return user_unit_; }
    // 0 to 3 quarter turns clockwise.
    int quarter_turns() const { return rotation_ / 90; }
    // Page space → the rotated, top-down page raster at one pixel per unit
    // (user unit applied), origin at the top-left corner of the page box.
    Matrix initial_transform() const;

    // The page's resources (empty when it has none).
    Resources resources() const;
    // A reader over the page's content streams under `limit`.
    ContentReader content(std::uint64_t limit) const;

private:
    const cos::Document* doc_;
    model::Page page_;
    Rect media_;
    Rect crop_;
    double user_unit_ = 1;
    int rotation_ = 0;
};

} // namespace quillery::graphics
