#include "engine/support.hpp"

#include <cmath>

#include "annot/annotations.hpp"
#include "cos/incremental.hpp"
#include "forms/fields.hpp"

namespace quillery::engine {

Rect fit_picture(Rect r, double w, double h) {
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        return r;
    const Rect n{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
                 std::max(r.y0, r.y1)};
    const double W = n.x1 - n.x0, H = n.y1 - n.y0;
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(W) || !positive(H) || !positive(w) || !positive(h)) return n;
    const double s = std::min(H / h, W / w);
    const double fw = s * w, fh = s * h;
    if (std::abs(fw - W) <= 1e-9 * W && std::abs(fh - H) <= 1e-9 * H) return n;
    const double cx = (n.x0 + n.x1) / 2, cy = (n.y0 + n.y1) / 2;
    return Rect{cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2};
}

std::optional<std::string> image_content_type(base::ByteSpan b) {
    auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        if (b.size() < magic.size()) return false;
        std::size_t i = 0;
        for (std::uint8_t m : magic)
            if (b[i++] != m) return false;
        return true;
    };
    if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return "image/gif";
    if (starts({'B', 'M'})) return "image/bmp";
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return "image/tiff";
    return std::nullopt;
}

base::SharedBuffer display_bytes_for(const base::SharedBuffer& bytes,
                                     const std::optional<std::string>& password) {
    auto store = cos::Document::open_as(
        bytes, password ? cos::Credentials::password(*password) : cos::Credentials::none(),
        cos::max_decoded_size);
    if (!store) return bytes;
    annot::AppearanceCache cache;
    auto with_annots = annot::with_missing_appearances_cached(*store, cache);
    forms::FieldAppearanceCache field_cache;
    auto with_fields =
        forms::with_field_appearances_cached(with_annots ? *with_annots : *store, field_cache);
    const cos::Document* newest = with_fields ? &*with_fields : with_annots ? &*with_annots : nullptr;
    if (!newest) return bytes;
    auto written = cos::write_incremental(*newest, cos::WriteOptions{});
    return written ? base::share(std::move(*written)) : bytes;
}

void set_default_layer_state(cos::Document& store,
                             const std::vector<render::inspect::Layer>& layers) {
    if (layers.empty()) return;
    const auto root = store.root();
    if (!root) return;
    auto catalog = store.dict(cos::Object(*root));
    if (!catalog || !catalog->get("OCProperties")) return;
    const cos::Object props_entry = *catalog->get("OCProperties");
    auto props = store.dict(props_entry);
    if (!props) return;
    cos::Dict d;
    if (const cos::Object* d_entry = props->get("D"))
        if (auto existing = store.dict(*d_entry)) d = *existing;
    cos::Array on, off;
    for (const auto& layer : layers) (layer.visible ? on : off).push_back(cos::Object(layer.reference));
    d.set("BaseState", cos::Object::name("ON"));
    d.set("ON", cos::Object(std::move(on)));
    d.set("OFF", cos::Object(std::move(off)));
    // The properties are changed where they live: their own object, or the catalog.
    auto change = [&](cos::Dict& p) { p.set("D", cos::Object(d)); };
    if (auto ref = props_entry.as_ref()) {
        (void)store.update_dict(*ref, change);
    } else {
        (void)store.update_dict(*root, [&](cos::Dict& cat) {
            cos::Dict p = *props;
            change(p);
            cat.set("OCProperties", cos::Object(std::move(p)));
        });
    }
}

Result<std::array<double, 2>, std::string>
object_move_offset(const std::vector<render::inspect::PageInfo>& pages, std::size_t page,
                   double dx, double dy) {
    if (page >= pages.size()) return std::unexpected("the page no longer exists");
    const auto& p = pages[page];
    const double w = std::max<double>(p.width, 0.001), h = std::max<double>(p.height, 0.001);
    const double u = dx / w, v = dy / h;
    double a = u, b = v;
    switch (p.rotation) {
    case 90: a = v, b = -u; break;
    case 180: a = -u, b = v; break;
    case 270: a = v, b = u; break;
    default: break;
    }
    const std::array<double, 2> out{a * (double(p.box[2]) - p.box[0]),
                                    b * (double(p.box[3]) - p.box[1])};
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]))
        return std::unexpected("the move must be finite and non-zero");
    return out;
}

} // namespace quillery::engine
