#include "interpreter/x_object.hpp"

#include <cmath>

#include "base/siphash.hpp"
#include "cos/stream_filters.hpp"
#include "graphics/budgets.hpp"
#include "graphics/shading.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"
#include "interpreter/interpret.hpp"

namespace quillery::interpreter {

namespace {

constexpr std::string_view default_names[] = {"DefaultGray", "DefaultRGB", "DefaultCMYK"};
constexpr std::size_t family_components[] = {1, 3, 4};

graphics::ObjectId device_identity(graphics::DeviceFamily family) {
    const std::uint8_t bytes[] = {'d', 'e', 'v', static_cast<std::uint8_t>(family)};
    graphics::ObjectId id;
    id.bytes = base::siphash13_128(bytes);
    return id;
}

// The value of an image key: the abbreviated form when it gives a value of
// the right type, else the full form.
template <class Get>
auto image_key(const cos::Document& doc, const cos::Dict& d, std::string_view abbr,
               std::string_view full, Get get)
    -> decltype(get(std::declval<const cos::Object&>())) {
    for (const std::string_view key : {abbr, full}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (!v) continue;
        if (auto got = get(*v)) return got;
    }
    return {};
}

std::optional<bool> as_bool(const cos::Object& o) {
    return o.as_bool();
}

std::optional<std::uint32_t> as_dimension(const cos::Object& o) {
    const auto n = o.as_int();
    if (!n || *n < 0 || *n > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// A = NaN counts as below 1.
bool below_one(float alpha) {
    return !(alpha >= 1.0f);
}

} // namespace

const DeviceSpaces::Entry& DeviceSpaces::get(graphics::DeviceFamily family) {
    const auto index = static_cast<std::size_t>(family);
    std::optional<Entry>& slot = entries_[index];
    if (slot) return *slot;
    Entry e;
    if (const auto entry = resources_->lookup("ColorSpace", default_names[index])) {
        graphics::SharedColorSpace space = graphics::cached_color_space(*doc_, *entry->raw, cache_);
        if (space && space->kind() != graphics::ColorSpaceKind::Pattern &&
            space->components() == family_components[index]) {
            e.space = std::move(space);
            e.identity = graphics::object_id(*doc_, *entry->raw);
            e.is_default = true;
        }
    }
    if (!e.space) {
        e.space = graphics::ColorSpace::device(family);
        e.identity = device_identity(family);
    }
    slot = std::move(e);
    return *slot;
}

// ---- Records ----

FormXObject::FormXObject(FormXObject&& other) noexcept
    : resources(std::move(other.resources))
    , content(std::move(other.content))
    , charged(std::exchange(other.charged, 0))
    , matrix(other.matrix)
    , bbox(other.bbox)
    , stream(std::move(other.stream))
    , has_group(other.has_group)
    , isolated(other.isolated)
    , knockout(other.knockout) {}

FormXObject& FormXObject::operator=(FormXObject&& other) noexcept {
    if (this != &other) {
        graphics::refund_content(charged);
        resources = std::move(other.resources);
        content = std::move(other.content);
        charged = std::exchange(other.charged, 0);
        matrix = other.matrix;
        bbox = other.bbox;
        stream = std::move(other.stream);
        has_group = other.has_group;
        isolated = other.isolated;
        knockout = other.knockout;
    }
    return *this;
}

FormXObject::~FormXObject() {
    graphics::refund_content(charged);
}

std::optional<FormXObject> FormXObject::make(const cos::Document& doc, cos::SharedObject object) {
    if (!object || !object->as_stream()) return std::nullopt;
    graphics::ThreadBudgets& budgets = graphics::thread_budgets();
    if (budgets.content_left == 0) {
        budgets.content_truncated = true;
        return std::nullopt;
    }
    const cos::Stream& s = *object->as_stream();
    const cos::StreamFilters filters = cos::stream_filters(&doc, s.dict);
    FormXObject form;
    if (filters.readable && filters.stages.empty()) {
        form.content = s.data;
    } else {
        cos::CountedDecode decoded = cos::decode_with(
            filters, s, cos::DecodeRequest{.limit = budgets.content_left, .counted = true});
        if (!decoded.result) {
            // Content past the budget is left out, and said so.
            if (decoded.result.error().kind() == filters::FilterError::Kind::LimitExceeded)
                budgets.content_truncated = true;
            return std::nullopt;
        }
        form.charged = decoded.result->size();
        graphics::charge_content(form.charged);
        form.content = cos::Bytes::own(std::move(*decoded.result));
    }
    const cos::Dict& d = *object->dict_or_stream_dict();
    const auto bbox = graphics::number_array(doc, d, "BBox");
    if (!bbox || bbox->size() != 4) return std::nullopt; // the destructor refunds
    for (std::size_t k = 0; k < 4; ++k) form.bbox[k] = static_cast<float>((*bbox)[k]);
    if (const auto m = graphics::number_array(doc, d, "Matrix"); m && m->size() == 6)
        form.matrix = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    if (const cos::Object* r = d.get("Resources")) {
        graphics::Resolved value = graphics::resolved(doc, *r);
        if (value && !value->dict_or_stream_dict()) value = graphics::Resolved{};
        form.resources = value;
    }
    if (graphics::Resolved group = graphics::entry(doc, d, "Group"); group && group->as_dict()) {
        form.has_group = true;
        const cos::Dict& g = *group->as_dict();
        if (graphics::Resolved i = graphics::entry(doc, g, "I"))
            form.isolated = i->as_bool().value_or(false);
        if (graphics::Resolved k = graphics::entry(doc, g, "K"))
            form.knockout = k->as_bool().value_or(false);
    }
    form.stream = std::move(object);
    return form;
}

std::optional<ImageXObject> ImageXObject::make(const cos::Document& doc, cos::SharedObject stream,
                                               const Context& context, DeviceSpaces& spaces) {
    if (!stream || !stream->as_stream()) return std::nullopt;
    const cos::Dict& d = *stream->dict_or_stream_dict();
    ImageXObject image;
    image.is_mask = image.is_image_mask =
        image_key(doc, d, "IM", "ImageMask", as_bool).value_or(false);
    image.interpolate = image_key(doc, d, "I", "Interpolate", as_bool).value_or(false);
    image.width = image_key(doc, d, "W", "Width", as_dimension).value_or(0);
    image.height = image_key(doc, d, "H", "Height", as_dimension).value_or(0);
    if (image.width == 0 || image.height == 0) return std::nullopt;
    if (image.is_mask) {
        image.color_space = graphics::ColorSpace::device_gray();
    } else {
        const cos::Object* cs = d.get("CS");
        if (!cs) cs = d.get("ColorSpace");
        if (cs) {
            graphics::Resolved value = graphics::resolved(doc, *cs);
            std::optional<graphics::DeviceFamily> family;
            if (value && value->as_name()) family = graphics::device_family(*value->as_name());
            if (family) {
                const DeviceSpaces::Entry& e = spaces.get(*family);
                image.color_space = e.space;
                image.space_identity = e.identity;
            } else {
                image.color_space = graphics::cached_color_space(doc, *cs, context.objects().get());
            }
        }
    }
    if (context.cache().images)
        image.cache = ImageCacheHandle{context.cache().images, context.settings().small_image_flag};
    image.objects = context.objects();
    image.warning_sink = context.settings().warning_sink;
    image.transfer = context.state().transfer;
    image.document = &doc;
    image.stream = std::move(stream);
    return image;
}

std::optional<XObject> XObject::make(const cos::Document& doc, cos::SharedObject stream,
                                     const Context& context, DeviceSpaces& spaces) {
    if (!stream || !stream->as_stream()) return std::nullopt;
    graphics::Resolved subtype = graphics::entry(doc, *stream->dict_or_stream_dict(), "Subtype");
    const auto name = subtype ? subtype->as_name() : std::nullopt;
    if (name == std::optional<std::string_view>("Form")) {
        auto form = FormXObject::make(doc, std::move(stream));
        if (!form) return std::nullopt;
        return XObject{std::move(*form)};
    }
    if (name == std::optional<std::string_view>("Image")) {
        auto image = ImageXObject::make(doc, std::move(stream), context, spaces);
        if (!image) return std::nullopt;
        return XObject{std::move(*image)};
    }
    return std::nullopt;
}

// ---- Drawing ----

bool xobject_oc(const cos::Dict& dict, Context& context) {
    const cos::Object* raw = dict.get("OC");
    if (!raw) return false;
    graphics::Resolved value = graphics::resolved(context.document(), *raw);
    if (!value || !value->as_dict()) return false;
    if (const auto ref = raw->as_ref()) {
        context.optional_content().begin_group(*value->as_dict(), *ref);
    } else {
        context.optional_content().begin_membership(*value->as_dict());
    }
    return true;
}

void draw_form_xobject(const graphics::Resources& invoking, const FormXObject& form,
                       Context& context, Device& device) {
    if (context.hidden()) return;
    std::uint32_t& form_depth = context.nesting().forms;
    const std::uint32_t depth = form_depth;
    if (depth >= graphics::max_form_depth) return;
    if (depth > 0) {
        graphics::ThreadBudgets& budgets = graphics::thread_budgets();
        if (budgets.nested_paints >= graphics::max_nested_paints) return;
        ++budgets.nested_paints;
    }
    form_depth = depth + 1;
    const bool oc = xobject_oc(form.dict(), context);
    if (context.hidden()) {
        if (oc) context.optional_content().pop();
        form_depth = depth;
        return;
    }

    context.path().clear();
    context.save();
    graphics::GraphicsState& s = context.state();
    s.ctm = form.matrix.then(s.ctm);
    context.push_root(s.ctm);

    const bool needs_group = form.isolated || form.knockout || below_one(s.fill_alpha) ||
                             below_one(s.stroke_alpha) || s.soft_mask ||
                             s.blend_mode != graphics::BlendMode::Normal;
    const graphics::Resources own =
        form.resources ? graphics::Resources(context.document(), *form.resources, &invoking)
                       : graphics::Resources();
    const graphics::Resources& resources = form.resources ? own : invoking;
    const Path clip = Path::rectangle(Rect{form.bbox[0], form.bbox[1], form.bbox[2], form.bbox[3]})
                          .transformed(context.state().ctm);

    bool knockout_pass = false;
    if (form.has_group && device.knockout_group_active() && !device.knockout_shape_pass()) {
        knockout_pass = true;
        context.save();
        device.start_knockout_shape_pass();
        device.push_clip_path(clip, FillRule::NonZero);
        interpret(form.content.view(), resources, context, device);
        device.pop_clip_path();
        device.end_knockout_shape_pass();
        restore_state(context, device);
        context.path().clear();
    }
    bool group = false;
    if (form.has_group && (needs_group || knockout_pass)) {
        graphics::GraphicsState& gs = context.state();
        SharedSoftMask mask = std::move(gs.soft_mask);
        gs.soft_mask.reset();
        const graphics::BlendMode blend = gs.blend_mode;
        gs.blend_mode = graphics::BlendMode::Normal;
        device.push_transparency_group(gs.fill_alpha, mask, blend);
        gs.fill_alpha = gs.stroke_alpha = 1;
        if (form.knockout) device.mark_knockout_group();
        group = true;
    }
    device.set_soft_mask(context.state().soft_mask);
    device.set_blend_mode(context.state().blend_mode);
    device.push_clip_path(clip, FillRule::NonZero);
    interpret(form.content.view(), resources, context, device);
    device.pop_clip_path();
    if (group) device.pop_transparency_group();

    context.pop_root();
    restore_state(context, device);
    if (oc) context.optional_content().pop();
    form_depth = depth;
}

void draw_image_xobject(const ImageXObject& image, Context& context, Device& device) {
    if (context.hidden()) return;
    const bool oc = xobject_oc(image.dict(), context);
    if (context.hidden()) {
        if (oc) context.optional_content().pop();
        return;
    }
    context.save();
    graphics::GraphicsState& s = context.state();
    const double w = image.width, h = image.height;
    s.ctm = Matrix{1 / w, 0, 0, -1 / h, 0, 1}.then(s.ctm);
    const Matrix transform = s.ctm;
    const cos::Dict& d = image.dict();
    const bool own_mask = d.contains("SMaskInData") || d.contains("SMask") || d.contains("Mask");
    SharedSoftMask mask = std::move(s.soft_mask);
    s.soft_mask.reset();
    const graphics::BlendMode blend = s.blend_mode;
    s.blend_mode = graphics::BlendMode::Normal;
    if (own_mask) mask.reset();
    if (!image.is_mask && !own_mask && device.knockout_group_active())
        device.knockout_image(image, transform);
    device.push_transparency_group(s.fill_alpha, mask, blend);
    device.set_soft_mask(s.soft_mask);
    device.set_blend_mode(s.blend_mode);
    s.fill_alpha = 1;
    ImageDraw draw;
    draw.image = &image;
    if (image.is_mask) {
        draw.kind = ImageDraw::Kind::Stencil;
        draw.paint = Paint::of(s.fill, 1);
    }
    device.draw_image(draw, transform);
    device.pop_transparency_group();
    restore_state(context, device);
    if (oc) context.optional_content().pop();
}

} // namespace quillery::interpreter
