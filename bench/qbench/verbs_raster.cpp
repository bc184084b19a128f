// Verbs of the page interpreter: the device calls of one page, and the
// interpreter's throughput over a page into a device that does nothing.
#include "qbench.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "graphics/operators.hpp"
#include "graphics/page.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/recording_device.hpp"
#include "model/page_tree.hpp"

namespace {

using namespace quillery;

// Interprets page PAGE (from 1) of FILE with the recording device and writes
// its calls to standard output, one a line; the counts go to standard error
// so that the output stays the trace alone.
int trace(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 2) return qbench::fail("usage: qbench trace FILE PAGE");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    char* end = nullptr;
    const long page_number = std::strtol(pos[1].c_str(), &end, 10);
    if (end == pos[1].c_str() || *end != '\0' || page_number < 1)
        return qbench::fail("PAGE must be a page number from 1");
    auto doc = cos::Document::open(base::share(std::move(*data)));
    if (!doc) return qbench::fail(doc.error().text());
    const auto pages = model::pages(*doc);
    if (static_cast<std::size_t>(page_number) > pages.size())
        return qbench::fail(fmt::format("the document has {} pages", pages.size()));
    const graphics::PageView page(*doc, pages[static_cast<std::size_t>(page_number - 1)]);

    std::vector<std::string> warnings;
    interpreter::InterpreterSettings settings;
    settings.warning_sink = std::make_shared<const interpreter::WarningSink>(
        [&warnings](interpreter::InterpreterWarning w) {
            warnings.emplace_back(interpreter::warning_name(w));
        });
    const graphics::Matrix start = page.initial_transform();
    const graphics::Rect box = page.page_box();
    const graphics::Rect device_box = start.bbox(box);

    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::uint64_t calls = 0, fills = 0, strokes = 0, clips = 0, glyphs = 0, images = 0;
    interpreter::RecordingDevice device([&](std::string_view line) {
        ++calls;
        if (line.starts_with("draw_path fill") || line.starts_with("draw_rect fill")) ++fills;
        if (line.starts_with("draw_path stroke") || line.starts_with("draw_rect stroke")) ++strokes;
        if (line.starts_with("push_clip_path")) ++clips;
        if (line.starts_with("draw_glyph")) ++glyphs;
        if (line.starts_with("draw_image")) ++images;
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    });
    interpreter::Context context(*doc, start, device_box, interpreter::InterpreterCache::make(),
                                 settings);
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    interpreter::interpret_content(reader, page.resources(), context, device);
    if (std::fflush(stdout) != 0) return qbench::fail("cannot write the trace to standard output");
    std::string warned;
    for (const auto& w : warnings) warned += (warned.empty() ? "" : ",") + w;
    fmt::print(stderr,
               "page={} calls={} fills={} strokes={} clips={} glyphs={} images={} "
               "content_bytes={} warnings={}\n",
               page_number, calls, fills, strokes, clips, glyphs, images, reader.delivered(),
               warned.empty() ? "none" : warned);
    return 0;
}

// Interprets page PAGE (from 1) of FILE into the null device and reports the
// operators of its content and the interpretation time (opening the file and
// counting the operators are not timed).
int interpret(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 2) return qbench::fail("usage: qbench interpret FILE PAGE");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    char* end = nullptr;
    const long page_number = std::strtol(pos[1].c_str(), &end, 10);
    if (end == pos[1].c_str() || *end != '\0' || page_number < 1)
        return qbench::fail("PAGE must be a page number from 1");
    auto doc = cos::Document::open(base::share(std::move(*data)));
    if (!doc) return qbench::fail(doc.error().text());
    const auto pages = model::pages(*doc);
    if (static_cast<std::size_t>(page_number) > pages.size())
        return qbench::fail(fmt::format("the document has {} pages", pages.size()));
    const graphics::PageView page(*doc, pages[static_cast<std::size_t>(page_number - 1)]);
    const graphics::Matrix start = page.initial_transform();
    interpreter::Context context(*doc, start, start.bbox(page.page_box()),
                                 interpreter::InterpreterCache::make(), {});
    interpreter::NullDevice device;
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    const auto t0 = std::chrono::steady_clock::now();
    interpreter::interpret_content(reader, page.resources(), context, device);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    base::ByteVector content;
    graphics::ContentReader again = page.content(graphics::thread_budgets().content_left);
    while (!again.exhausted()) again.read(content, interpreter::window_size);
    graphics::OperatorReader ops(content, true);
    std::uint64_t operators = 0;
    for (graphics::Operator op; ops.next(op); op = graphics::Operator{}) ++operators;
    fmt::print("page={} content_bytes={} operators={} interpret_ms={:.1f} operators_per_s={:.0f}\n",
               page_number, content.size(), operators, seconds * 1e3,
               seconds > 0 ? static_cast<double>(operators) / seconds : 0.0);
    return 0;
}

QBENCH_VERB("interpret",
            "FILE PAGE  (interpret a page into a device that does nothing: operators per second)",
            interpret);
QBENCH_VERB("trace", "FILE PAGE  (the output-device calls of a page, one a line, on stdout)",
            trace);

} // namespace
