#include "render/postscript.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/result.hpp"
#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "interpreter/annotations.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "model/page_tree.hpp"
#include "render/postscript_device.hpp"
#include "render/postscript_transparency.hpp"

namespace quillery::render {

namespace {

using Unexpected = std::unexpected<PostScriptError>;

Unexpected refuse(std::string message) {
    return Unexpected(PostScriptError{std::move(message)});
}

// The page number of a selected index, as the messages give it.
std::uint64_t page_number(std::uint64_t index) {
    return index == std::numeric_limits<std::uint64_t>::max() ? index : index + 1;
}

std::string page_message(std::uint64_t index, std::string_view message) {
    return "Page " + std::to_string(page_number(index)) + ": " + std::string(message);
}

// The object reader's load error by its diagnostic name.
std::string load_error_name(const cos::CosError& error) {
    switch (error.kind()) {
    case cos::CosError::Kind::PasswordRequired:
    case cos::CosError::Kind::WrongPassword: return "Decryption(PasswordProtected)";
    case cos::CosError::Kind::UnsupportedSecurity: {
        // Protection the reader knows but cannot use (another handler, a
        // later revision, another cipher) against protection data that is
        // damaged.
        const std::string& m = error.message();
        const bool unsupported = m.starts_with("/Filter") || m.starts_with("revision") ||
                                 m.find("unsupported") != std::string::npos;
        return unsupported ? "Decryption(UnsupportedAlgorithm)" : "Decryption(InvalidEncryption)";
    }
    default: return "Invalid";
    }
}

std::string decimal(std::uint64_t v) {
    return std::to_string(v);
}

// A page's size with its index, fixed before anything is written.
struct Selected {
    std::uint64_t index = 0;
    PsPageSize size;
};

class Writer {
public:
    Writer(const cos::Document& doc, const std::vector<model::Page>& pages,
           const interpreter::InterpreterSettings& settings, bool eps)
        : doc_(doc)
        , pages_(pages)
        , settings_(settings)
        , eps_(eps)
        , cache_(interpreter::InterpreterCache::make()) {}

    void header(const std::vector<Selected>& selected) {
        double w_max = 0, h_max = 0;
        for (const Selected& s : selected) {
            w_max = std::max(w_max, s.size.width);
            h_max = std::max(h_max, s.size.height);
        }
        device_.append_line_unchecked(eps_ ? "%!PS-Adobe-3.0 EPSF-3.0" : "%!PS-Adobe-3.0");
        device_.append_line("%%Creator: Velqo PDF");
        device_.append_line("%%LanguageLevel: 3");
        device_.append_line("%%DocumentData: Clean7Bit");
        device_.append_line("%%Pages: " + decimal(selected.size()));
        device_.append_line("%%BoundingBox: 0 0 " + fixed(std::ceil(w_max), 0) + " " +
                            fixed(std::ceil(h_max), 0));
        device_.append_line("%%HiResBoundingBox: 0 0 " + fixed(w_max, ps_page_size_digits) + " " +
                            fixed(h_max, ps_page_size_digits));
        device_.append_line("%%EndComments");
    }

    // One page; the message of a refusal.
    std::expected<void, PostScriptError> page(std::uint64_t k, const Selected& s) {
        if (s.index >= pages_.size()) return refuse("Page selection changed");
        const model::Page& page = pages_[static_cast<std::size_t>(s.index)];
        if (auto checked = check_transparency(doc_, page); !checked)
            return refuse(page_message(s.index, checked.error()));

        const double w = s.size.width, h = s.size.height;
        const std::string ws = fixed(w, ps_page_size_digits), hs = fixed(h, ps_page_size_digits);
        device_.append_line("%%Page: " + decimal(page_number(s.index)) + " " + decimal(k));
        device_.append_line("%%PageBoundingBox: 0 0 " + fixed(std::ceil(w), 0) + " " +
                            fixed(std::ceil(h), 0));
        if (!eps_) device_.append_line("<< /PageSize [" + ws + " " + hs + "] >> setpagedevice");
        device_.append_line("save");
        device_.append_line("gsave");
        device_.append_line("newpath 0 0 moveto " + ws + " 0 lineto " + ws + " " + hs +
                            " lineto 0 " + hs + " lineto closepath clip newpath");

        const Drawn drawn = draw(page, s.size);
        if (drawn == Drawn::Cancelled) return refuse("Cancelled");
        if (drawn == Drawn::Incomplete)
            return refuse("Page " + decimal(page_number(s.index)) +
                          " could not be decoded completely; no PostScript was published");
        if (auto error = device_.take_error()) return refuse(page_message(s.index, *error));

        device_.close_open_states();
        device_.append_line("grestore");
        device_.append_line("restore");
        if (!eps_) device_.append_line("showpage");
        device_.append_line("%%PageTrailer");
        return {};
    }

    PsDevice& device() { return device_; }

private:
    enum class Drawn { Complete, Incomplete, Cancelled };

    // Draws the page's content and annotations. A page during whose drawing
    // any warning was met is incomplete; one whose drawing was cancelled
    // through the settings' cancel flag is not published either.
    Drawn draw(const model::Page& page, const PsPageSize& size) {
        const auto incomplete = std::make_shared<std::atomic<bool>>(false);
        interpreter::InterpreterSettings settings = settings_;
        settings.warning_sink = std::make_shared<const interpreter::WarningSink>(
            [incomplete](interpreter::InterpreterWarning) { incomplete->store(true); });
        const graphics::PageView view(doc_, page);
        interpreter::Context context(doc_, ps_root_transform(view, size.height),
                                     graphics::Rect{0, 0, size.width, size.height}, cache_,
                                     std::move(settings));
        device_.set_context(&context);
        const graphics::Resources resources = view.resources();
        graphics::ContentReader reader = view.content(graphics::thread_budgets().content_left);
        const interpreter::ContentPass pass =
            interpreter::interpret_content(reader, resources, context, device_);
        if (!pass.cancelled && context.settings().render_annotations) {
            // The raster's pass through this device: a highlight without
            // appearance is multiplied onto the page, which the device
            // refuses like every other blend mode. A cancelled page is
            // refused, so its remaining annotations are not drawn.
            interpreter::annotation_pass(view, context.settings(), context, device_,
                                         {.stop_when_cancelled = true});
            // A colour substituted while annotations were drawn.
            context.report_flags();
        }
        device_.set_context(nullptr);
        if (pass.cancelled || context.cancelled()) return Drawn::Cancelled;
        return incomplete->load() ? Drawn::Incomplete : Drawn::Complete;
    }

    const cos::Document& doc_;
    const std::vector<model::Page>& pages_;
    const interpreter::InterpreterSettings& settings_;
    bool eps_;
    interpreter::InterpreterCache cache_;
    PsDevice device_;
};

} // namespace

std::optional<PsPageSize> ps_page_size(const graphics::PageView& page) {
    const graphics::Rect box = page.page_box();
    const double w = std::max(box.x1, box.x0) - box.x0;
    const double h = std::max(box.y1, box.y0) - box.y0;
    float wf = static_cast<float>(w), hf = static_cast<float>(h);
    const float u = static_cast<float>(page.user_unit());
    if (std::fabs(wf) <= ps_empty_side || std::fabs(hf) <= ps_empty_side) {
        wf = ps_a4_width;
        hf = ps_a4_height;
    } else {
        // At least one unit of the user unit: the smallest m with m × u ≥ 1.
        float m = 1.0f / u;
        if (u * m < 1.0f && std::isfinite(m)) m = std::nextafter(m, INFINITY);
        wf = std::max(wf, m);
        hf = std::max(hf, m);
    }
    float big_w = wf * u, big_h = hf * u;
    if (page.quarter_turns() % 2 == 1) std::swap(big_w, big_h);
    const auto usable = [](float v) { return std::isfinite(v) && v > 0 && v <= ps_max_page_side; };
    if (!usable(big_w) || !usable(big_h)) return std::nullopt;
    return PsPageSize{big_w, big_h};
}

graphics::Matrix ps_root_transform(const graphics::PageView& page, double height) {
    const graphics::Matrix m = page.initial_transform();
    return {m.a, -m.b, m.c, -m.d, m.e, height - m.f};
}

std::expected<base::ByteVector, PostScriptError>
export_postscript(base::SharedBuffer bytes, const std::optional<std::string>& password,
                  const interpreter::InterpreterSettings& settings,
                  std::span<const std::uint64_t> pages, bool eps,
                  const PostScriptProgress& progress) {
    const std::size_t n = pages.size();
    if (n == 0 || n > ps_max_pages) return refuse("Choose between 1 and 10000 pages");
    if (eps && n != 1)
        return refuse("EPS contains exactly one page; select one page for each EPS export");

    auto opened = cos::Document::open_as(std::move(bytes),
                                         password ? cos::Credentials::password(*password)
                                                  : cos::Credentials::none(),
                                         std::numeric_limits<std::uint64_t>::max());
    if (!opened)
        return refuse("Cannot read PDF for PostScript: " + load_error_name(opened.error()));
    const cos::Document doc = std::move(*opened);
    const std::vector<model::Page> page_list = model::pages(doc);

    std::vector<Selected> selected;
    selected.reserve(n);
    for (const std::uint64_t index : pages) {
        if (index >= page_list.size())
            return refuse("Page " + decimal(page_number(index)) + " does not exist");
        const graphics::PageView view(doc, page_list[static_cast<std::size_t>(index)]);
        const auto size = ps_page_size(view);
        if (!size)
            return refuse("Page " + decimal(page_number(index)) + " has an unsupported page size");
        selected.push_back({index, *size});
    }

    Writer writer(doc, page_list, settings, eps);
    writer.header(selected);
    for (std::size_t k = 1; k <= n; ++k) {
        if (progress && !progress(k - 1, n)) return refuse("Cancelled");
        QTRY_VOID(writer.page(k, selected[k - 1]));
    }
    writer.device().append_line("%%Trailer");
    writer.device().append_line("%%EOF");
    if (auto error = writer.device().take_error()) return refuse(std::move(*error));
    if (progress && !progress(n, n)) return refuse("Cancelled");
    return writer.device().take_output();
}

std::expected<base::ByteVector, PostScriptError>
export_inner(base::SharedBuffer bytes, const RenderConfig& config,
             std::span<const std::uint64_t> pages, bool eps, const PostScriptProgress& progress) {
    const std::optional<std::string> password =
        config.password ? std::optional<std::string>(*config.password) : std::nullopt;
    return export_postscript(std::move(bytes), password, config.settings(), pages, eps, progress);
}

} // namespace quillery::render
