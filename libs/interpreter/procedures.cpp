#include "interpreter/procedures.hpp"

#include "cos/stream_filters.hpp"
#include "graphics/budgets.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/wrapper_devices.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

namespace {

// Takes one nested paint; false when the budget is spent.
bool take_nested_paint() {
    graphics::ThreadBudgets& budgets = graphics::thread_budgets();
    if (budgets.nested_paints >= graphics::max_nested_paints) return false;
    ++budgets.nested_paints;
    return true;
}

// A content stream decoded under the page's content budget, given back when
// dropped.
class ChargedContent {
public:
    ChargedContent(const cos::Document& doc, const cos::Object& object) {
        const cos::Stream* s = object.as_stream();
        if (!s) return;
        const cos::StreamFilters filters = cos::stream_filters(&doc, s->dict);
        graphics::ThreadBudgets& budgets = graphics::thread_budgets();
        if (filters.readable && filters.stages.empty()) {
            bytes_ = s->data;
            ok_ = true;
            return;
        }
        if (budgets.content_left == 0) {
            budgets.content_truncated = true;
            return;
        }
        cos::CountedDecode decoded = cos::decode_with(
            filters, *s, cos::DecodeRequest{.limit = budgets.content_left, .counted = true});
        if (!decoded.result) {
            if (decoded.result.error().kind() == filters::FilterError::Kind::LimitExceeded)
                budgets.content_truncated = true;
            return;
        }
        charged_ = decoded.result->size();
        graphics::charge_content(charged_);
        bytes_ = cos::Bytes::own(std::move(*decoded.result));
        ok_ = true;
    }
    ~ChargedContent() { graphics::refund_content(charged_); }
    ChargedContent(const ChargedContent&) = delete;
    ChargedContent& operator=(const ChargedContent&) = delete;

    bool ok() const { return ok_; }
    base::ByteSpan view() const { return bytes_.view(); }

private:
    cos::Bytes bytes_;
    std::uint64_t charged_ = 0;
    bool ok_ = false;
};

// One procedure level for the duration of a call; false when too deep or
// the nested-paint budget is spent.
class Level {
public:
    Level(Context& context, bool type3)
        : nesting_(context.nesting())
        , type3_(type3) {
        const unsigned cap = type3 ? graphics::MAX_TYPE3_NESTING : max_procedure_depth;
        if (nesting_.procedures >= max_procedure_depth || (type3 && nesting_.type3 >= cap) ||
            !take_nested_paint())
            return;
        ++nesting_.procedures;
        if (type3_) ++nesting_.type3;
        entered_ = true;
    }
    ~Level() {
        if (!entered_) return;
        --nesting_.procedures;
        if (type3_) --nesting_.type3;
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    explicit operator bool() const { return entered_; }

private:
    Context::Nesting& nesting_;
    bool type3_;
    bool entered_ = false;
};

} // namespace

void draw_type3_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                      const Matrix& glyph_transform, const Paint& paint, Context& parent,
                      Device& device) {
    const graphics::Type3Procedure* procedure = glyph.type3();
    if (!procedure || !procedure->stream) return;
    const Level level(parent, true);
    if (!level) return;
    const ChargedContent content(parent.document(), *procedure->stream);
    if (!content.ok()) return;

    const Matrix ctm = glyph_transform.then(transform);
    graphics::GraphicsState initial = parent.state();
    initial.ctm = ctm;
    initial.text = graphics::TextState{};
    Context sub(parent, std::move(initial), ctm, parent.clip_box());
    sub.resources_in_force = parent.resources_in_force;

    const graphics::Resources none;
    const graphics::Resources* in_force =
        parent.resources_in_force ? parent.resources_in_force : &none;
    const graphics::Resources own =
        procedure->resources ? graphics::Resources(parent.document(), procedure->resources, nullptr)
                             : graphics::Resources();
    const graphics::Resources& resources = procedure->resources ? own : *in_force;
    if (graphics::type3_uses_own_colours(content.view())) {
        interpret(content.view(), resources, sub, device);
    } else {
        Type3ShapeDevice shape(device, paint);
        interpret(content.view(), resources, sub, shape);
    }
}

void draw_tiling_cell(const graphics::PatternPaint& paint, const Matrix& cell_transform,
                      Context& parent, Device& device, std::optional<Rect> tile_box,
                      const std::function<void(Context&)>& bind) {
    if (!paint.pattern) return;
    const graphics::TilingPattern* tiling = paint.pattern->tiling();
    if (!tiling || !tiling->stream) return;
    const Level level(parent, false);
    if (!level) return;
    const ChargedContent content(parent.document(), *tiling->stream);
    if (!content.ok()) return;

    graphics::GraphicsState initial;
    initial.ctm = cell_transform;
    Context sub(parent, std::move(initial), cell_transform, tile_box.value_or(parent.clip_box()));
    // The device is given back its parent however the cell ends.
    struct Binding {
        const std::function<void(Context&)>& bind;
        Context& parent;
        ~Binding() {
            if (bind) bind(parent);
        }
    } binding{bind, parent};
    if (bind) bind(sub);
    const graphics::Resources resources(parent.document(), tiling->resources);
    const Path clip = Path::rectangle(tiling->bbox).transformed(cell_transform);
    device.push_clip_path(clip, FillRule::NonZero);
    if (tiling->coloured) {
        interpret(content.view(), resources, sub, device);
    } else {
        Paint shape_paint;
        shape_paint.space =
            paint.underlying ? paint.underlying : graphics::ColorSpace::device_gray();
        shape_paint.count =
            static_cast<std::uint8_t>(std::min(paint.color.size(), shape_paint.components.size()));
        std::copy_n(paint.color.begin(), shape_paint.count, shape_paint.components.begin());
        PatternCellDevice cell(device, std::move(shape_paint));
        interpret(content.view(), resources, sub, cell);
    }
    device.pop_clip_path();
}

void draw_soft_mask_group(const graphics::SoftMask& mask, const Matrix& base, Context& parent,
                          Device& device) {
    if (!mask.group) return;
    const Level level(parent, false);
    if (!level) return;
    auto form = FormXObject::make(parent.document(), mask.group);
    if (!form) return;
    graphics::GraphicsState initial;
    initial.ctm = mask.ctm.then(base);
    Context sub(parent, std::move(initial), mask.ctm.then(base), parent.clip_box());
    draw_form_xobject(graphics::Resources(), *form, sub, device);
}

} // namespace quillery::interpreter
