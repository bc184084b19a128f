#include "interpreter/interpret.hpp"

#include <algorithm>
#include <cmath>

#include "graphics/budgets.hpp"
#include "graphics/ext_gstate.hpp"
#include "graphics/shading.hpp"
#include "interpreter/text.hpp"

namespace quillery::interpreter {

using graphics::OpKind;
using graphics::PathVerb;

namespace {

// A fill whose box is at most this wide or high would vanish: it is drawn
// as a hairline of its diagonal instead.
constexpr double vanishing_fill_extent = 1.0 / 256.0;
// The width of that hairline, in user units.
constexpr float hairline_width = 0.001f;
// A line to the current point is lengthened by this, so that round and
// square caps still show a dot.
constexpr double degenerate_line_offset = 0.0001;

const graphics::SharedColorSpace& pattern_over_rgb() {
    static const graphics::SharedColorSpace space =
        graphics::ColorSpace::pattern(graphics::ColorSpace::device_rgb());
    return space;
}

std::optional<graphics::DeviceFamily> device_name(std::string_view name) {
    return graphics::device_family(name);
}

class Interpreter {
public:
    Interpreter(graphics::OperatorReader& ops, const graphics::Resources& resources,
                Context& context, Device& device)
        : ops_(ops)
        , resources_(resources)
        , context_(context)
        , device_(device)
        , spaces_(context.document(), resources, context.objects().get()) {}

    void run();

private:
    graphics::GraphicsState& state() { return context_.state(); }
    const cos::Document& doc() const { return context_.document(); }

    void stroke_current();
    void fill_current(FillRule rule);
    void finish();
    void close_subpath();
    void set_space(graphics::ColorSide& side, const std::string& name);
    void set_device_color(graphics::ColorSide& side, graphics::DeviceFamily family,
                          std::span<const double> values);
    void set_pattern_color(graphics::ColorSide& side, const graphics::Operator& op);
    void shading(const std::string& name);
    void x_object(const std::string& name);
    void inline_image(const graphics::Operator& op);
    void begin_marked(const graphics::Operator& op);
    void ext_gstate(const std::string& name);
    void set_font(const std::string& name, float size);

    graphics::OperatorReader& ops_;
    const graphics::Resources& resources_;
    Context& context_;
    Device& device_;
    DeviceSpaces spaces_;
    graphics::Operator op_;
};

void Interpreter::run() {
    const graphics::Resources* outer = context_.resources_in_force;
    context_.resources_in_force = &resources_;
    struct Restore {
        Context& context;
        const graphics::Resources* outer;
        ~Restore() { context.resources_in_force = outer; }
    } restore{context_, outer};
    while (ops_.next(op_)) {
        if (context_.cancelled()) return;
        const graphics::Operator& op = op_;
        graphics::Path& path = context_.path();
        switch (op.kind) {
        case OpKind::q: context_.save(); break;
        case OpKind::Q: restore_state(context_, device_); break;
        case OpKind::cm: {
            const Matrix m{op.num[0], op.num[1], op.num[2], op.num[3], op.num[4], op.num[5]};
            state().ctm = m.then(state().ctm);
            break;
        }
        case OpKind::w: state().line_width = static_cast<float>(op.num[0]); break;
        case OpKind::M: state().miter_limit = static_cast<float>(op.num[0]); break;
        case OpKind::J: state().line_cap = graphics::line_cap_of(op.num[0]); break;
        case OpKind::j: state().line_join = graphics::line_join_of(op.num[0]); break;
        case OpKind::d: {
            std::vector<double> entries;
            for (const cos::Object& e : *op.object.as_array())
                if (const auto v = e.as_f64()) entries.push_back(*v);
            state().dash = graphics::sanitized_dash(entries);
            state().dash_phase = static_cast<float>(op.num[0]);
            break;
        }
        case OpKind::gs: ext_gstate(op.name); break;

        case OpKind::m: {
            const Point p{op.num[0], op.num[1]};
            path.move_to(p);
            context_.current_point = context_.subpath_start = p;
            break;
        }
        case OpKind::l: {
            if (path.empty()) break;
            Point p{op.num[0], op.num[1]};
            const Point at = p;
            if (p == context_.current_point) p.x += degenerate_line_offset;
            path.line_to(p);
            context_.current_point = at;
            break;
        }
        case OpKind::c: {
            if (path.empty()) break;
            const Point end{op.num[4], op.num[5]};
            path.cubic_to({op.num[0], op.num[1]}, {op.num[2], op.num[3]}, end);
            context_.current_point = end;
            break;
        }
        case OpKind::v: {
            if (path.empty()) break;
            const Point end{op.num[2], op.num[3]};
            path.cubic_to(context_.current_point, {op.num[0], op.num[1]}, end);
            context_.current_point = end;
            break;
        }
        case OpKind::y: {
            if (path.empty()) break;
            const Point end{op.num[2], op.num[3]};
            path.cubic_to({op.num[0], op.num[1]}, end, end);
            context_.current_point = end;
            break;
        }
        case OpKind::h: close_subpath(); break;
        case OpKind::re: {
            const double x = op.num[0], y = op.num[1], w = op.num[2], h = op.num[3];
            path.move_to({x, y});
            path.line_to({x + w, y});
            path.line_to({x + w, y + h});
            path.line_to({x, y + h});
            path.close();
            context_.current_point = context_.subpath_start = {x, y};
            break;
        }

        case OpKind::S:
            stroke_current();
            finish();
            break;
        case OpKind::s:
            close_subpath();
            stroke_current();
            finish();
            break;
        case OpKind::f:
        case OpKind::F:
            fill_current(FillRule::NonZero);
            finish();
            break;
        case OpKind::f_star:
            fill_current(FillRule::EvenOdd);
            finish();
            break;
        case OpKind::b:
        case OpKind::b_star: close_subpath(); [[fallthrough]];
        case OpKind::B:
        case OpKind::B_star:
            fill_current(op.kind == OpKind::B || op.kind == OpKind::b ? FillRule::NonZero
                                                                      : FillRule::EvenOdd);
            stroke_current();
            finish();
            break;
        case OpKind::n: finish(); break;
        case OpKind::W: context_.pending_clip = graphics::PendingClip::NonZero; break;
        case OpKind::W_star: context_.pending_clip = graphics::PendingClip::EvenOdd; break;

        case OpKind::CS: set_space(state().stroke, op.name); break;
        case OpKind::cs: set_space(state().fill, op.name); break;
        case OpKind::SC:
        case OpKind::sc: {
            graphics::ColorSide& side = op.kind == OpKind::SC ? state().stroke : state().fill;
            side.set_components({op.components.data(), op.component_count});
            side.pattern.reset();
            break;
        }
        case OpKind::SCN: set_pattern_color(state().stroke, op); break;
        case OpKind::scn: set_pattern_color(state().fill, op); break;
        case OpKind::G:
            set_device_color(state().stroke, graphics::DeviceFamily::Gray, {op.num.data(), 1});
            break;
        case OpKind::g:
            set_device_color(state().fill, graphics::DeviceFamily::Gray, {op.num.data(), 1});
            break;
        case OpKind::RG:
            set_device_color(state().stroke, graphics::DeviceFamily::RGB, {op.num.data(), 3});
            break;
        case OpKind::rg:
            set_device_color(state().fill, graphics::DeviceFamily::RGB, {op.num.data(), 3});
            break;
        case OpKind::K:
            set_device_color(state().stroke, graphics::DeviceFamily::CMYK, {op.num.data(), 4});
            break;
        case OpKind::k:
            set_device_color(state().fill, graphics::DeviceFamily::CMYK, {op.num.data(), 4});
            break;

        case OpKind::sh: shading(op.name); break;
        case OpKind::Do: x_object(op.name); break;
        case OpKind::BI: inline_image(op); break;

        case OpKind::Tc: state().text.char_spacing = static_cast<float>(op.num[0]); break;
        case OpKind::Tw: state().text.word_spacing = static_cast<float>(op.num[0]); break;
        case OpKind::Tz: state().text.horizontal_scaling = static_cast<float>(op.num[0]); break;
        case OpKind::TL: state().text.leading = static_cast<float>(op.num[0]); break;
        case OpKind::Ts: state().text.rise = static_cast<float>(op.num[0]); break;
        case OpKind::Tf: set_font(op.name, static_cast<float>(op.num[0])); break;
        case OpKind::Tr: {
            const double v = op.num[0];
            const int mode = std::isnan(v) || v < 0 || v >= 8 ? 0 : static_cast<int>(v);
            state().text.render_mode = static_cast<std::uint8_t>(mode);
            break;
        }
        case OpKind::BT: state().text.matrix = state().text.line_matrix = Matrix{}; break;
        case OpKind::ET: end_text(context_, device_); break;
        case OpKind::Td: move_text_line(state().text, op.num[0], op.num[1]); break;
        case OpKind::TD:
            state().text.leading = static_cast<float>(-op.num[1]);
            move_text_line(state().text, op.num[0], op.num[1]);
            break;
        case OpKind::Tm:
            state().text.matrix = state().text.line_matrix =
                Matrix{op.num[0], op.num[1], op.num[2], op.num[3], op.num[4], op.num[5]};
            break;
        case OpKind::T_star: move_text_line(state().text, 0, -state().text.leading); break;
        case OpKind::Tj:
            if (!state().text.font) install_default_font(context_);
            show_text(op.text, context_, device_);
            break;
        case OpKind::quote:
            move_text_line(state().text, 0, -state().text.leading);
            show_text(op.text, context_, device_);
            break;
        case OpKind::double_quote:
            state().text.word_spacing = static_cast<float>(op.num[0]);
            state().text.char_spacing = static_cast<float>(op.num[1]);
            move_text_line(state().text, 0, -state().text.leading);
            show_text(op.text, context_, device_);
            break;
        case OpKind::TJ:
            if (!state().text.font) install_default_font(context_);
            show_text_array(*op.object.as_array(), context_, device_);
            break;

        case OpKind::BMC:
            context_.optional_content().push_current();
            device_.begin_marked_content(op.name, std::nullopt);
            break;
        case OpKind::BDC: begin_marked(op); break;
        case OpKind::EMC:
            context_.optional_content().pop();
            device_.end_marked_content();
            break;

        // Ignored: compatibility sections, rendering intent, flatness, glyph
        // metrics (read by the font service), marked-content points, and
        // unknown or mismatched operators.
        default: break;
        }
    }
}

void Interpreter::close_subpath() {
    graphics::Path& path = context_.path();
    if (!path.has_segments() || path.back().verb == PathVerb::Close) return;
    path.close();
    context_.current_point = context_.subpath_start;
}

void Interpreter::stroke_current() {
    if (context_.hidden()) return;
    const graphics::Path& path = context_.path();
    if (path.empty()) return;
    const graphics::GraphicsState& s = state();
    const DrawMode mode = DrawMode::stroked(StrokeProps::of(s));
    device_.set_soft_mask(s.soft_mask);
    device_.set_blend_mode(s.blend_mode);
    const Paint paint = Paint::of(s.stroke, s.stroke_alpha);
    if (const auto r = path.as_rect()) {
        device_.draw_rect(*r, s.ctm, paint, mode);
    } else {
        device_.draw_path(path, s.ctm, paint, mode);
    }
}

void Interpreter::fill_current(FillRule rule) {
    fill_path(context_.path(), rule, context_, device_);
}

void Interpreter::finish() {
    graphics::Path& path = context_.path();
    if (context_.pending_clip != graphics::PendingClip::None && !path.empty()) {
        const FillRule rule = context_.pending_clip == graphics::PendingClip::EvenOdd
                                  ? FillRule::EvenOdd
                                  : FillRule::NonZero;
        push_clip(path.transformed(state().ctm), rule, context_, device_);
    }
    context_.pending_clip = graphics::PendingClip::None;
    path.clear();
}

void Interpreter::set_space(graphics::ColorSide& side, const std::string& name) {
    graphics::SharedColorSpace space = named_color_space(name, resources_, spaces_, context_);
    if (!space) {
        graphics::thread_budgets().color_fallback = true;
        space = graphics::ColorSpace::device_gray();
    }
    if (space->kind() != graphics::ColorSpaceKind::Pattern) side.pattern.reset();
    side.set_components(space->initial_color());
    side.space = std::move(space);
}

void Interpreter::set_device_color(graphics::ColorSide& side, graphics::DeviceFamily family,
                                   std::span<const double> values) {
    side.space = spaces_.get(family).space;
    std::array<float, 4> comps{};
    for (std::size_t k = 0; k < values.size(); ++k) comps[k] = static_cast<float>(values[k]);
    side.set_components({comps.data(), values.size()});
    side.pattern.reset();
}

void Interpreter::set_pattern_color(graphics::ColorSide& side, const graphics::Operator& op) {
    side.set_components({op.components.data(), op.component_count});
    side.pattern.reset();
    if (!op.has_name) return;
    const auto entry = resources_.lookup("Pattern", op.name);
    if (!entry) return;
    graphics::SharedPattern pattern =
        graphics::cached_pattern(doc(), *entry, context_.objects().get());
    if (!pattern) return;
    graphics::SharedColorSpace underlying;
    if (side.space && side.space->kind() == graphics::ColorSpaceKind::Pattern)
        underlying = side.space->base();
    const auto comps = side.components();
    side.pattern =
        graphics::bind_pattern(std::move(pattern), context_.root(), 1, std::move(underlying),
                               std::vector<float>(comps.begin(), comps.end()), state().transfer);
}

void Interpreter::ext_gstate(const std::string& name) {
    const auto entry = resources_.lookup("ExtGState", name);
    if (!entry) return;
    const graphics::SharedExtGState params =
        graphics::cached_ext_gstate(doc(), *entry, context_.objects().get());
    if (!params) return;
    graphics::apply_ext_gstate(doc(), *params, state(), context_.objects().get());
    if (params->font) set_font_from_entry(params->font->first, params->font->second, context_);
}

void Interpreter::set_font(const std::string& name, float size) {
    const auto entry = resources_.lookup("Font", name);
    if (entry) {
        set_font_from_entry(*entry->raw, size, context_);
    } else {
        install_default_font(context_);
        state().text.size = size;
    }
}

void Interpreter::shading(const std::string& name) {
    if (context_.hidden()) return;
    const auto entry = resources_.lookup("Shading", name);
    if (!entry) return;
    graphics::SharedShading shading =
        graphics::cached_shading(doc(), *entry, context_.objects().get());
    if (!shading) return;
    auto pattern = std::make_shared<graphics::Pattern>();
    pattern->kind = graphics::ShadingPatternDef{shading};
    pattern->identity = shading->identity;

    context_.save();
    const Matrix ctm = state().ctm;
    context_.push_root(ctm);
    graphics::GraphicsState& s = state();
    s.fill.pattern =
        graphics::bind_pattern(std::move(pattern), ctm, s.fill_alpha, nullptr, {}, s.transfer);
    s.fill.space = graphics::ColorSpace::pattern(shading->color_space);
    device_.set_soft_mask(s.soft_mask);
    device_.set_blend_mode(s.blend_mode);
    if (const auto inverse = ctm.invert()) {
        const graphics::Path area =
            graphics::Path::rectangle(context_.clip_box()).transformed(*inverse);
        fill_path(area, FillRule::NonZero, context_, device_);
    }
    context_.pop_root();
    restore_state(context_, device_);
}

void Interpreter::x_object(const std::string& name) {
    const auto entry = resources_.lookup("XObject", name);
    if (!entry || !entry->value->as_stream()) return;
    cos::SharedObject stream;
    if (const auto ref = entry->reference()) stream = doc().get(ref->num);
    if (!stream || !stream->as_stream())
        stream = std::make_shared<const cos::Object>(*entry->value);
    auto xobject = XObject::make(doc(), std::move(stream), context_, spaces_);
    if (!xobject) return;
    if (auto* form = std::get_if<FormXObject>(&xobject->kind)) {
        draw_form_xobject(resources_, *form, context_, device_);
    } else if (auto* image = std::get_if<ImageXObject>(&xobject->kind)) {
        if (const auto ref = entry->reference()) image->reference = *ref;
        draw_image_xobject(*image, context_, device_);
    }
}

void Interpreter::inline_image(const graphics::Operator& op) {
    const cos::Dict& d = op.image_dict;
    auto get = [&](std::string_view abbr, std::string_view full) -> const cos::Object* {
        const cos::Object* v = d.get(abbr);
        return v ? v : d.get(full);
    };
    auto flag = [&](std::string_view abbr, std::string_view full) {
        if (const cos::Object* v = d.get(abbr); v && v->as_bool()) return *v->as_bool();
        if (const cos::Object* v = d.get(full); v && v->as_bool()) return *v->as_bool();
        return false;
    };
    auto dimension = [&](std::string_view abbr, std::string_view full) -> std::uint32_t {
        for (const std::string_view key : {abbr, full}) {
            if (const cos::Object* v = d.get(key)) {
                const auto n = v->as_int();
                if (n && *n >= 0 && *n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(*n);
            }
        }
        return 0;
    };
    ImageXObject image;
    image.is_mask = image.is_image_mask = flag("IM", "ImageMask");
    image.interpolate = flag("I", "Interpolate");
    image.width = dimension("W", "Width");
    image.height = dimension("H", "Height");
    if (image.width == 0 || image.height == 0) return;
    if (image.is_mask) {
        image.color_space = graphics::ColorSpace::device_gray();
    } else if (const cos::Object* cs = get("CS", "ColorSpace")) {
        if (const auto name = cs->as_name()) {
            std::optional<graphics::DeviceFamily> family = device_name(*name);
            if (*name == "I" || *name == "Indexed") family.reset();
            if (family) {
                const DeviceSpaces::Entry& e = spaces_.get(*family);
                image.color_space = e.space;
                image.space_identity = e.identity;
            } else {
                image.color_space = named_color_space(*name, resources_, spaces_, context_);
            }
        } else {
            image.color_space = graphics::cached_color_space(doc(), *cs, context_.objects().get());
        }
    }
    const base::ByteSpan window = ops_.window();
    const std::size_t from = std::min(op.image_data.start, window.size());
    const std::size_t to = std::clamp(op.image_data.end, from, window.size());
    image.stream = std::make_shared<const cos::Object>(cos::Stream::from_raw(
        d, base::ByteVector(window.begin() + static_cast<std::ptrdiff_t>(from),
                            window.begin() + static_cast<std::ptrdiff_t>(to))));
    image.document = &doc();
    image.objects = context_.objects();
    image.warning_sink = context_.settings().warning_sink;
    image.transfer = state().transfer;
    draw_image_xobject(image, context_, device_);
}

void Interpreter::begin_marked(const graphics::Operator& op) {
    graphics::OptionalContent& oc = context_.optional_content();
    std::optional<std::int32_t> mcid;
    graphics::Resolved properties;
    cos::SharedObject holder;
    if (const cos::Dict* inline_dict = op.object.as_dict()) {
        if (const cos::Object* m = inline_dict->get("MCID")) {
            const auto v = m->as_int();
            if (v && *v >= INT32_MIN && *v <= INT32_MAX) mcid = static_cast<std::int32_t>(*v);
        }
        properties = graphics::resolved(doc(), op.object);
        const cos::Object* ocv = inline_dict->get("OC");
        graphics::Resolved target =
            ocv && ocv->as_ref() ? graphics::resolved(doc(), *ocv) : graphics::Resolved{};
        if (target && target->as_dict()) {
            oc.begin_group(*target->as_dict(), *ocv->as_ref());
        } else {
            oc.push_current();
        }
    } else {
        const auto name = op.object.as_name();
        const auto entry = name ? resources_.lookup("Properties", *name) : std::nullopt;
        if (entry) properties = entry->value;
        if (entry && entry->reference() && entry->value->as_dict()) {
            oc.begin_group(*entry->value->as_dict(), *entry->reference());
        } else {
            oc.push_current();
        }
    }
    device_.begin_marked_content(op.name, mcid);
    if (properties && properties->as_dict()) {
        for (const std::string_view key : {"ActualText", "VoActualText"}) {
            graphics::Resolved text = graphics::entry(doc(), *properties->as_dict(), key);
            if (text && text->as_string()) {
                device_.actual_text(text->as_string()->content);
                break;
            }
        }
    }
}

} // namespace

void restore_state(Context& context, Device& device) {
    const auto restored = context.restore();
    for (std::uint32_t k = 0; k < restored.device_clips; ++k) device.pop_clip_path();
    if (restored.discarded) device.set_soft_mask(context.state().soft_mask);
}

void push_clip(const Path& device_path, FillRule rule, Context& context, Device& device) {
    if (context.push_clip(device_path)) device.push_clip_path(device_path, rule);
}

void fill_path(const Path& path, FillRule rule, Context& context, Device& device) {
    if (context.hidden()) return;
    const graphics::GraphicsState& s = context.state();
    const Paint paint = Paint::of(s.fill, s.fill_alpha);
    device.set_soft_mask(s.soft_mask);
    device.set_blend_mode(s.blend_mode);
    const Rect box = path.bounds().value_or(Rect{});
    if (box.x1 - box.x0 <= vanishing_fill_extent || box.y1 - box.y0 <= vanishing_fill_extent) {
        Path line;
        line.move_to({box.x0, box.y0});
        line.line_to({box.x1, box.y1});
        StrokeProps props;
        props.line_width = hairline_width;
        props.miter_limit = 10;
        props.line_cap = LineCap::Butt;
        props.line_join = LineJoin::Bevel;
        device.draw_path(line, s.ctm, paint, DrawMode::stroked(std::move(props)));
        return;
    }
    if (const auto r = path.as_rect()) {
        device.draw_rect(*r, s.ctm, paint, DrawMode::fill(rule));
    } else {
        device.draw_path(path, s.ctm, paint, DrawMode::fill(rule));
    }
}

graphics::SharedColorSpace named_color_space(std::string_view name,
                                             const graphics::Resources& resources,
                                             DeviceSpaces& spaces, Context& context) {
    if (name == "Pattern") return pattern_over_rgb();
    if (name == "CalCMYK") return graphics::ColorSpace::device_cmyk();
    if (const auto family = device_name(name)) return spaces.get(*family).space;
    const auto entry = resources.lookup("ColorSpace", name);
    if (!entry) return nullptr;
    if (const auto entry_name = entry->value->as_name()) {
        if (const auto family = device_name(*entry_name)) {
            const DeviceSpaces::Entry& e = spaces.get(*family);
            if (e.is_default) return e.space;
        }
    }
    return graphics::cached_color_space(context.document(), *entry->raw, context.objects().get());
}

void interpret_window(graphics::OperatorReader& ops, const graphics::Resources& resources,
                      Context& context, Device& device) {
    Interpreter(ops, resources, context, device).run();
}

void interpret(graphics::OperatorReader& ops, const graphics::Resources& resources,
               Context& context, Device& device) {
    const std::size_t depth = context.depth();
    context.save();
    interpret_window(ops, resources, context, device);
    while (context.depth() > depth) restore_state(context, device);
    context.report_flags();
}

void interpret(base::ByteSpan content, const graphics::Resources& resources, Context& context,
               Device& device) {
    graphics::OperatorReader ops(content, true);
    interpret(ops, resources, context, device);
}

ContentPass interpret_content(graphics::ContentReader& reader, const graphics::Resources& resources,
                              Context& context, Device& device) {
    ContentPass pass;
    const std::size_t depth = context.depth();
    context.save();
    base::ByteVector window;
    window.reserve(window_size);
    reader.read(window, window_size);
    for (;;) {
        const bool exhausted = reader.exhausted();
        graphics::OperatorReader ops(window, exhausted);
        interpret_window(ops, resources, context, device);
        if (context.cancelled()) {
            pass.cancelled = true;
            break;
        }
        if (ops.stop() != graphics::OperatorReader::Stop::NeedMore || exhausted) break;
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(ops.consumed()));
        if (window.size() > max_window_tail) {
            pass.truncated = true;
            break;
        }
        reader.read(window, std::max(window_size, window.size()));
    }
    while (context.depth() > depth) restore_state(context, device);
    if (pass.truncated || reader.hit_limit()) graphics::thread_budgets().content_truncated = true;
    pass.truncated = graphics::thread_budgets().content_truncated;
    context.report_flags();
    return pass;
}

} // namespace quillery::interpreter
