#include "graphics/page.hpp"

#include <algorithm>
#include <cmath>

#include "cos/stream_filters.hpp"
#include "graphics/budgets.hpp"

namespace quillery::graphics {

namespace {

Rect to_rect(const model::Rectangle& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

double pick(double a, double b, bool larger) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return larger ? std::max(a, b) : std::min(a, b);
}

} // namespace

ContentReader::ContentReader(const cos::Document& doc, const cos::Object* contents,
                             std::uint64_t limit)
    : doc_(&doc)
    , limit_(limit) {
    if (!contents) return;
    cos::SharedObject value = doc.resolve(*contents);
    if (value->as_stream()) {
        streams_.push_back(value);
    } else if (const cos::Array* a = value->as_array()) {
        for (const cos::Object& e : *a) {
            cos::SharedObject s = doc.resolve(e);
            if (s->as_stream()) streams_.push_back(s);
        }
    }
}

bool ContentReader::load_next() {
    while (next_ < streams_.size()) {
        const cos::SharedObject held = std::move(streams_[next_]);
        const cos::Stream& s = *held->as_stream();
        ++next_;
        if (limit_ == 0) {
            hit_limit_ = true;
            thread_budgets().content_truncated = true;
            next_ = streams_.size();
            return false;
        }
        cos::CountedDecode decoded =
            cos::decode_stream(doc_, s, cos::DecodeRequest{.limit = limit_, .counted = true});
        charge_content(decoded.produced);
        limit_ -= std::min(limit_, decoded.produced);
        if (!decoded.result) {
            if (decoded.result.error().kind() == filters::FilterError::Kind::LimitExceeded) {
                hit_limit_ = true;
                thread_budgets().content_truncated = true;
                next_ = streams_.size();
                return false;
            }
            continue; // a stream that cannot be decoded is left out
        }
        current_ = std::move(*decoded.result);
        current_.push_back(' ');
        offset_ = 0;
        return true;
    }
    return false;
}

std::size_t ContentReader::read(base::ByteVector& out, std::size_t want) {
    std::size_t appended = 0;
    while (appended < want) {
        if (offset_ >= current_.size()) {
            current_.clear();
            current_.shrink_to_fit();
            offset_ = 0;
            if (!load_next()) break;
        }
        const std::size_t take = std::min(want - appended, current_.size() - offset_);
        out.insert(out.end(), current_.begin() + static_cast<std::ptrdiff_t>(offset_),
                   current_.begin() + static_cast<std::ptrdiff_t>(offset_ + take));
        offset_ += take;
        appended += take;
    }
    delivered_ += appended;
    return appended;
}

bool ContentReader::exhausted() const {
    return offset_ >= current_.size() && next_ >= streams_.size();
}

PageView::PageView(const cos::Document& doc, model::Page page)
    : doc_(&doc)
    , page_(std::move(page)) {
    media_ =
        to_rect(model::rect(doc, page_.dict.get("MediaBox")).value_or(model::default_media_box));
    crop_ = media_;
    if (const auto c = model::rect(doc, page_.dict.get("CropBox"))) crop_ = to_rect(*c);
    user_unit_ = page_.user_unit(doc);
    rotation_ = page_.rotation(doc);
}

Rect PageView::page_box() const {
    return {pick(crop_.x0, media_.x0, true), pick(crop_.y0, media_.y0, true),
            pick(crop_.x1, media_.x1, false), pick(crop_.y1, media_.y1, false)};
}

Matrix PageView::initial_transform() const {
    const Rect b = page_box();
    const double u = user_unit_;
    switch (quarter_turns()) {
    case 1: return Matrix{0, u, u, 0, -b.y0 * u, -b.x0 * u};
    case 2: return Matrix{-u, 0, 0, u, b.x1 * u, -b.y0 * u};
    case 3: return Matrix{0, -u, -u, 0, b.y1 * u, b.x1 * u};
    default: return Matrix{u, 0, 0, -u, -b.x0 * u, b.y1 * u};
    }
}

Resources PageView::resources() const {
    const cos::Object* r = page_.dict.get("Resources");
    if (!r) return Resources(*doc_, Resolved{});
    return Resources(*doc_, resolved(*doc_, *r));
}

ContentReader PageView::content(std::uint64_t limit) const {
    return ContentReader(*doc_, page_.dict.get("Contents"), limit);
}

} // namespace quillery::graphics
