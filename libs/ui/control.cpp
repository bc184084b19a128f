#include "ui/control.hpp"

#include <algorithm>
#include <cmath>

#include "ui/png_encode.hpp"

namespace quillery::ui::control {

namespace {
using Kind = Control::Outcome::Kind;

Control::Outcome failed(std::string text) { return Control::failed(std::move(text)); }
Control::Outcome reply(Json value) {
    Control::Outcome o;
    o.value = std::move(value);
    return o;
}
Control::Outcome from_answer(Answer a) {
    if (auto* e = std::get_if<ErrorText>(&a)) return failed(std::move(e->text));
    return reply(std::move(std::get<Json>(a)));
}
Json num(float v) { return widened(v); }

std::expected<std::string, std::string> string_param(const Json& params, std::string_view method,
                                                     std::string_view name) {
    if (params.is_object()) {
        auto it = params.find(name);
        if (it != params.end() && it->is_string()) return it->get<std::string>();
    }
    return std::unexpected(std::string(method) + ": missing string parameter " + std::string(name));
}

// A finite 32-bit coordinate from a JSON number.
std::optional<float> coordinate(const Json& params, std::string_view name) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(name);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    const float v = static_cast<float>(it->get<double>());
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

const std::string kUnknownList =
    " (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.scroll, "
    "ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.import, ui.screenshot)";

InputEvent moved(float x, float y) {
    InputEvent e;
    e.kind = InputEvent::Kind::PointerMoved;
    e.x = x, e.y = y;
    return e;
}
InputEvent mods_changed(Modifiers m) {
    InputEvent e;
    e.kind = InputEvent::Kind::ModifiersChanged;
    e.modifiers = m;
    return e;
}

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    if (a == 0 || a == 255) return c;
    const float v = std::min(255.0f, (255.0f / static_cast<float>(a)) * static_cast<float>(c) + 0.5f);
    return static_cast<std::uint8_t>(v);
}

long round_half_away(float v) { return std::lround(v); }

std::string fmt_limit(const char* name, float limit) {
    return std::string("ui.scroll: ") + name + " must be finite and within " +
           std::to_string(static_cast<long>(limit)) + " points";
}
} // namespace

Control::Outcome Control::failed(std::string text) {
    Outcome o;
    o.kind = Outcome::Kind::Failed;
    o.error = std::move(text);
    return o;
}

Control::Outcome Control::after(std::uint32_t n, Json value) {
    Outcome o;
    o.kind = Outcome::Kind::AfterPasses;
    o.passes = n;
    o.value = std::move(value);
    return o;
}

Json widened(float v) {
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
}

double now_secs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string not_drawn(std::string_view what) {
    return std::string(what) +
           " did not happen within 5 s: the window is not being drawn (it may be hidden, minimized "
           "or covered); bring it to the front and retry";
}

std::string base64(const std::uint8_t* data, std::size_t size) {
    static constexpr char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == size) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Answer screenshot_answer(const Image& image, std::optional<Region> region, float ppp) {
    long x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
    if (region) {
        auto px = [&](float v, long limit) {
            long p = round_half_away(v * ppp);
            return std::clamp(p, 0L, limit);
        };
        x0 = px(region->x0, image.width);
        x1 = px(region->x1, image.width);
        y0 = px(region->y0, image.height);
        y1 = px(region->y1, image.height);
    }
    if (x1 <= x0 || y1 <= y0) return ErrorText{"the region is outside the window"};
    const auto w = static_cast<std::uint32_t>(x1 - x0), h = static_cast<std::uint32_t>(y1 - y0);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = image.rgba.data() + (std::size_t(y0 + y) * image.width + x0) * 4;
        std::uint8_t* dst = pixels.data() + std::size_t(y) * w * 4;
        for (std::uint32_t x = 0; x < w; ++x, src += 4, dst += 4) {
            const std::uint8_t a = src[3];
            dst[0] = unpremultiply(src[0], a);
            dst[1] = unpremultiply(src[1], a);
            dst[2] = unpremultiply(src[2], a);
            dst[3] = a;
        }
    }
    auto png = encode_png(pixels.data(), w, h);
    if (!png) return ErrorText{png.error()};
    return Json{{"width", w}, {"height", h}, {"pixels_per_point", num(ppp)},
                {"png_base64", base64(png->data(), png->size())}};
}

Control::Control(std::shared_ptr<RequestChannel> channel, std::shared_ptr<Shared> shared)
    : channel_(std::move(channel)), shared_(std::move(shared)) {}

Control::~Control() {
    // Whatever is still waiting is answered, and later requests are told the app closed.
    for (auto& p : pending_) p.reply.send(ErrorText{"the app has closed"});
    if (channel_) channel_->close_receiver();
}

std::uint32_t Control::inject(std::vector<Batch> batches) {
    const auto n = static_cast<std::uint32_t>(batches.size() + 1);
    std::lock_guard lock(shared_->mutex);
    for (auto& b : batches) shared_->queue.push_back(std::move(b));
    return n;
}

std::uint64_t Control::passes() {
    std::lock_guard lock(shared_->mutex);
    return shared_->passes;
}

void Control::handle(Host& host, Toolkit& toolkit,
                     std::vector<std::pair<std::uint64_t, Image>> images) {
    const float ppp = toolkit.window().pixels_per_point;
    const double now = now_secs();
    const std::uint64_t done = passes();
    std::vector<Pending> kept;
    for (auto& p : pending_) {
        if (p.screenshot) {
            auto it = std::find_if(images.begin(), images.end(),
                                   [&](const auto& i) { return i.first == p.number; });
            if (it != images.end())
                p.reply.send(screenshot_answer(it->second, p.region, ppp));
            else if (now - p.start > 5.0)
                p.reply.send(ErrorText{not_drawn("the screenshot")});
            else
                kept.push_back(std::move(p));
        } else if (done >= p.target) {
            p.reply.send(std::move(p.value));
        } else if (now - p.start > 5.0) {
            {
                std::lock_guard lock(shared_->mutex);
                shared_->queue.clear();
            }
            p.reply.send(ErrorText{not_drawn("handling the input")});
        } else {
            kept.push_back(std::move(p));
        }
    }
    pending_ = std::move(kept);

    while (auto request = channel_->try_pop()) {
        Outcome o = dispatch(request->method, request->params, host, toolkit);
        switch (o.kind) {
        case Kind::Reply: request->reply.send(std::move(o.value)); break;
        case Kind::Failed: request->reply.send(ErrorText{std::move(o.error)}); break;
        case Kind::AfterPasses:
            pending_.push_back(Pending{std::move(request->reply), false, std::move(o.value),
                                       passes() + o.passes, 0, now_secs(), std::nullopt});
            break;
        case Kind::Screenshot: {
            const std::uint64_t number = screenshot_counter_++;
            toolkit.request_screenshot(number);
            pending_.push_back(
                Pending{std::move(request->reply), true, nullptr, 0, number, now_secs(), o.region});
            break;
        }
        }
    }
    if (!pending_.empty()) toolkit.request_frame();
}

Control::Outcome Control::dispatch(const std::string& method, const Json& params, Host& host,
                                   Toolkit& toolkit) {
    if (method == "ui.state") {
        Json state = host.state();
        const WindowFacts w = toolkit.window();
        state["window"] = Json{{"width", num(w.width)}, {"height", num(w.height)},
                               {"pixels_per_point", num(w.pixels_per_point)}};
        return reply(std::move(state));
    }
    if (method == "ui.inspect") {
        auto r = inspect(params);
        if (!r) return failed(r.error());
        return reply(std::move(*r));
    }
    if (method == "ui.click") return click(params);
    if (method == "ui.focus") return focus(params);
    if (method == "ui.drag") return drag(params);
    if (method == "ui.move") {
        const auto x = coordinate(params, "x");
        if (!x) return failed("ui.move: x must be a finite coordinate in points");
        const auto y = coordinate(params, "y");
        if (!y) return failed("ui.move: y must be a finite coordinate in points");
        const auto n = inject({{moved(*x, *y)}});
        return after(n, Json{{"moved", {num(*x), num(*y)}}});
    }
    if (method == "ui.scroll") {
        if (auto ok = only_params(params, method, {"x", "y", "delta_x", "delta_y"}); !ok)
            return failed(ok.error());
        float v[4] = {0, 0, 0, 0};
        const char* names[4] = {"x", "y", "delta_x", "delta_y"};
        const float limits[4] = {1'000'000, 1'000'000, 2'000, 2'000};
        for (int i = 0; i < 4; ++i) {
            auto it = params.find(names[i]);
            if (it == params.end()) {
                if (i < 2) return failed(std::string("ui.scroll: missing ") + names[i]);
                continue;
            }
            const float f = it->is_number() ? static_cast<float>(it->get<double>()) : NAN;
            if (!std::isfinite(f) || std::fabs(f) > limits[i])
                return failed(fmt_limit(names[i], limits[i]));
            v[i] = f;
        }
        InputEvent wheel;
        wheel.kind = InputEvent::Kind::Wheel;
        wheel.x = v[2], wheel.y = v[3];
        const auto n = inject({{mods_changed({}), moved(v[0], v[1]), wheel}});
        return after(n, Json{{"scrolled", {num(v[2]), num(v[3])}}});
    }
    if (method == "ui.type") {
        auto text = string_param(params, method, "text");
        if (!text) return failed(text.error());
        InputEvent e;
        e.kind = InputEvent::Kind::Text;
        e.text = *text;
        const auto n = inject({{e}});
        return after(n, Json{{"typed", true}});
    }
    if (method == "ui.key") {
        auto key = string_param(params, method, "key");
        if (!key) return failed(key.error());
        const auto code = toolkit.key_named(*key);
        if (!code)
            return failed("ui.key: unknown key " + json_quoted(*key) +
                          " (key names such as A, Enter, Escape, ArrowDown, F5, …)");
        const Json* m = params.is_object() && params.contains("modifiers") ? &params["modifiers"] : nullptr;
        auto mods = modifiers(m);
        if (!mods) return failed(mods.error());
        InputEvent down;
        down.kind = InputEvent::Kind::Key;
        down.key = *code;
        down.pressed = true;
        down.modifiers = *mods;
        InputEvent up = down;
        up.pressed = false;
        const auto n = inject({{down}, {up}});
        return after(n, Json{{"key", *key}});
    }
    if (method == "ui.resize") {
        if (auto ok = only_params(params, method, {"width", "height"}); !ok) return failed(ok.error());
        float size[2];
        const char* names[2] = {"width", "height"};
        for (int i = 0; i < 2; ++i) {
            auto it = params.find(names[i]);
            const float f = it != params.end() && it->is_number() ? static_cast<float>(it->get<double>()) : NAN;
            if (!std::isfinite(f) || f < 320 || f > 8192)
                return failed(std::string("ui.resize: ") + names[i] +
                              " must be between 320 and 8192 logical points");
            size[i] = f;
        }
        toolkit.request_inner_size(size[0], size[1]);
        toolkit.request_frame();
        return after(2, Json{{"requested", {num(size[0]), num(size[1])}}});
    }
    if (method == "ui.quit") {
        if (auto ok = only_params(params, method, {}); !ok) return failed(ok.error());
        const bool q = host.request_quit();
        return reply(Json{{"needs_confirmation", !q}, {"quitting", q}});
    }
    if (method == "ui.screenshot") {
        Outcome o;
        o.kind = Kind::Screenshot;
        if (params.is_object()) {
            auto it = params.find("region");
            if (it != params.end() && !it->is_null()) {
                auto r = rect_param(*it);
                if (!r) return failed(r.error());
                o.region = *r;
            }
        }
        toolkit.request_frame();
        return o;
    }
    if (method == "ui.command") {
        auto id = string_param(params, method, "id");
        if (!id) return failed(id.error());
        if (*id == "ui.dock") {
            auto it = params.find("params");
            return from_answer(host.dock(it != params.end() ? *it : params, false));
        }
        return from_answer(host.command(*id));
    }
    if (method == "ui.commands") return reply(host.commands());
    if (method == "ui.set") {
        if (!params.is_object() || !params.contains("value"))
            return failed("ui.set: missing parameter value");
        const Json& value = params["value"];
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        auto key = string_param(params, method, "key");
        if (!key) return failed(key.error());
        return from_answer(host.set(*key, text));
    }
    if (method == "ui.open") {
        auto path = string_param(params, method, "path");
        if (!path) return failed(path.error());
        return from_answer(host.open(*path));
    }
    if (method == "ui.drop") return from_answer(host.drop_files(params));
    if (method == "ui.import") return from_answer(host.import(params));
    if (method == "ui.dock") return from_answer(host.dock(params, false));
    if (method == "ui.dock.reset") return from_answer(host.dock(params, true));
    return failed("unknown method " + json_quoted(method) + kUnknownList);
}

} // namespace quillery::ui::control
