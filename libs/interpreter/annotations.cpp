#include "interpreter/annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

namespace {

// Annotation flags.
constexpr std::uint32_t flag_invisible = 1;
constexpr std::uint32_t flag_hidden = 2;
constexpr std::uint32_t flag_no_zoom = 8;
constexpr std::uint32_t flag_no_rotate = 16;
constexpr std::uint32_t flag_no_view = 32;

Matrix translate(double x, double y) {
    return Matrix{1, 0, 0, 1, x, y};
}
Matrix scale(double x, double y) {
    return Matrix{x, 0, 0, y, 0, 0};
}

bool finite_matrix(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

std::optional<double> number(const cos::Document& doc, const cos::Object* object) {
    if (!object) return std::nullopt;
    if (object->as_ref()) return doc.resolve(*object)->as_f64();
    return object->as_f64();
}

// Numbers only; none when any element is something else.
std::optional<std::vector<double>> numbers(const cos::Document& doc, const cos::Object* object) {
    if (!object) return std::nullopt;
    const cos::SharedObject resolved = doc.resolve(*object);
    const cos::Array* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> out;
    out.reserve(array->size());
    for (const cos::Object& e : *array) {
        const auto v = e.as_f64();
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::optional<Rect> annotation_rect(const cos::Document& doc, const cos::Dict& annot) {
    const auto v = numbers(doc, annot.get("Rect"));
    if (!v || v->size() != 4) return std::nullopt;
    return Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

// The normal appearance stream: N itself, or N's entry named by AS.
cos::SharedObject normal_appearance(const cos::Document& doc, const cos::Dict& annot) {
    const cos::Object* ap_raw = annot.get("AP");
    if (!ap_raw) return nullptr;
    const cos::SharedObject ap = doc.resolve(*ap_raw);
    const cos::Dict* ap_dict = ap->as_dict();
    if (!ap_dict) return nullptr;
    const cos::Object* n_raw = ap_dict->get("N");
    if (!n_raw) return nullptr;
    cos::SharedObject n = doc.resolve(*n_raw);
    if (n->as_stream()) return n;
    const cos::Dict* states = n->as_dict();
    if (!states) return nullptr;
    const auto as = annot.name("AS");
    if (!as) return nullptr;
    const cos::Object* chosen = states->get(*as);
    if (!chosen) return nullptr;
    cos::SharedObject stream = doc.resolve(*chosen);
    return stream->as_stream() ? stream : nullptr;
}

void draw_highlight_without_appearance(const cos::Document& doc, const cos::Dict& annot,
                                       const std::optional<Matrix>& zoom, Context& context,
                                       Device& device) {
    context.save();
    if (zoom) context.state().ctm = zoom->then(context.state().ctm);
    const auto quads = numbers(doc, annot.get("QuadPoints"));
    const auto color = numbers(doc, annot.get("C"));
    const bool usable = quads && !quads->empty() && quads->size() % 8 == 0 && color &&
                        (color->size() == 1 || color->size() == 3 || color->size() == 4);
    if (usable) {
        Path path;
        for (std::size_t i = 0; i < quads->size(); i += 8) {
            const double* q = quads->data() + i;
            path.move_to({q[0], q[1]});
            path.line_to({q[2], q[3]});
            path.line_to({q[6], q[7]});
            path.line_to({q[4], q[5]});
            path.close();
        }
        context.save();
        graphics::GraphicsState& s = context.state();
        s.fill.space = color->size() == 1   ? graphics::ColorSpace::device_gray()
                       : color->size() == 3 ? graphics::ColorSpace::device_rgb()
                                            : graphics::ColorSpace::device_cmyk();
        std::vector<float> components(color->begin(), color->end());
        s.fill.set_components(components);
        s.fill.pattern.reset();
        const auto ca = number(doc, annot.get("CA"));
        const double alpha = ca && !std::isnan(*ca) ? std::clamp(*ca, 0.0, 1.0) : 1.0;
        s.fill_alpha = static_cast<float>(alpha);
        s.soft_mask.reset();
        s.blend_mode = BlendMode::Multiply;
        fill_path(path, FillRule::NonZero, context, device);
        context.path().clear();
        restore_state(context, device);
    }
    restore_state(context, device);
}

void draw_annotation(const cos::Document& doc, const graphics::PageView& page,
                     const cos::Dict& annot, const InterpreterSettings& settings, Context& context,
                     Device& device) {
    std::uint32_t flags = 0;
    if (const auto f = annot.integer("F"); f && *f >= 0 && *f <= 0xFFFF'FFFF)
        flags = static_cast<std::uint32_t>(*f);
    if (flags & (flag_hidden | flag_no_view)) return;
    const auto subtype = annot.name("Subtype");
    if (!subtype && (flags & flag_invisible)) return;
    if (subtype && *subtype == "Popup") return;
    if (subtype && (flags & flag_invisible) && !is_standard_annotation_type(*subtype)) return;
    if (settings.hide_comments && !(subtype && (*subtype == "Link" || *subtype == "Widget")))
        return;

    const bool keeps_orientation = no_rotate_applies(annot);
    const std::optional<Rect> rect = annotation_rect(doc, annot);
    std::optional<Matrix> zoom;
    const double z = settings.view_zoom;
    if ((flags & flag_no_zoom) && keeps_orientation && rect && std::isfinite(z) && z > 0 &&
        std::isfinite(1 / z)) {
        const double ux = std::min(rect->x0, rect->x1), uy = std::max(rect->y0, rect->y1);
        zoom = translate(-ux, -uy).then(scale(1 / z, 1 / z)).then(translate(ux, uy));
    }

    const cos::SharedObject appearance = normal_appearance(doc, annot);
    std::optional<FormXObject> form;
    if (appearance) form = FormXObject::make(doc, appearance);
    if (!form) {
        if (subtype && *subtype == "Highlight")
            draw_highlight_without_appearance(doc, annot, zoom, context, device);
        return;
    }
    if (!rect) return;
    const Rect bb =
        form->matrix.bbox(Rect{form->bbox[0], form->bbox[1], form->bbox[2], form->bbox[3]});
    const double bw = bb.x1 - bb.x0, bh = bb.y1 - bb.y0;
    if (!(std::isfinite(bb.x0) && std::isfinite(bb.y0) && std::isfinite(bb.x1) &&
          std::isfinite(bb.y1) && bw > 0 && bh > 0))
        return;
    const double sx = (rect->x1 - rect->x0) / bw, sy = (rect->y1 - rect->y0) / bh;
    const Matrix placement{sx, 0, 0, sy, rect->x0 - sx * bb.x0, rect->y0 - sy * bb.y0};
    Matrix rotation;
    const int turns = page.quarter_turns();
    if ((flags & flag_no_rotate) && keeps_orientation && turns != 0) {
        const double ux = std::min(rect->x0, rect->x1), uy = std::max(rect->y0, rect->y1);
        // Exact quarter turns, counter-clockwise.
        static constexpr std::array<std::array<double, 2>, 4> cos_sin{
            {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
        const auto [c, s] = cos_sin[static_cast<std::size_t>(turns % 4)];
        rotation = translate(-ux, -uy).then(Matrix{c, s, -s, c, 0, 0}).then(translate(ux, uy));
    }
    const Matrix ra = placement.then(rotation);
    if (!finite_matrix(ra)) return;
    const Matrix full = zoom ? ra.then(*zoom) : ra;

    context.save();
    context.state().ctm = full.then(context.state().ctm);
    context.push_root(context.state().ctm);
    const graphics::Resources none;
    draw_form_xobject(none, *form, context, device);
    context.pop_root();
    restore_state(context, device);
}

} // namespace

void annotation_pass(const graphics::PageView& page, const InterpreterSettings& settings,
                     Context& context, Device& device, AnnotationPassOptions options) {
    const cos::Document& doc = page.document();
    const cos::Object* raw = page.dict().get("Annots");
    if (!raw) return;
    const cos::SharedObject annots = doc.resolve(*raw);
    const cos::Array* list = annots->as_array();
    if (!list) return;
    for (const cos::Object& entry : *list) {
        if (options.stop_when_cancelled && context.cancelled()) return;
        const cos::SharedObject resolved = doc.resolve(entry);
        const cos::Dict* annot = resolved->as_dict();
        if (!annot) return;
        draw_annotation(doc, page, *annot, settings, context, device);
    }
}

bool no_rotate_applies(const cos::Dict& annotation) {
    const auto subtype = annotation.name("Subtype");
    return !(subtype && (*subtype == "Link" || *subtype == "Widget"));
}

bool is_standard_annotation_type(std::string_view subtype) {
    static constexpr std::array<std::string_view, 28> names{
        "3D",        "Ink",        "Line",        "Link",          "Text",      "Caret",
        "Movie",     "Popup",      "Sound",       "Stamp",         "Circle",    "Redact",
        "Screen",    "Square",     "Widget",      "TrapNet",       "Polygon",   "Squiggly",
        "PolyLine",  "FreeText",   "Highlight",   "RichMedia",     "StrikeOut", "Underline",
        "Watermark", "Projection", "PrinterMark", "FileAttachment"};
    return std::find(names.begin(), names.end(), subtype) != names.end();
}

} // namespace quillery::interpreter
