// The render pool: one open document's render requests served on worker
// threads. Each frame the owner states its complete wanted list, most
// important first (set_queue), and takes finished results one at a time
// (try_recv). Workers share one parse of the document; every job stage runs
// under a time limit, past which its worker is abandoned and replaced while
// the replacement budget lasts; a page that crashed its worker or ran out of
// time on a worker's own parse is not tried again.
//
//   auto pool = RenderPool::with_mode(bytes, engine_render_threads(), config, false);
//   pool.set_queue(wanted);                 // every frame
//   while (auto page = pool.try_recv()) show(*page);
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/page_renderer.hpp"
#include "render/work_queue.hpp"

namespace quillery::render {

// How a pool opens, renders and keeps time. The defaults are the program's;
// tests give their own renderer and clock.
struct PoolHooks {
    using Open = std::function<SharedDocument(base::SharedBuffer, const std::string*)>;
    using Render = std::function<RenderOutcome(const OpenedDocument&, raster::RenderCache&,
                                               const interpreter::InterpreterSettings&,
                                               const RenderConfig&, const RenderRequest&)>;

    Open open = parse;
    Render render = render_page;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // A job stage that runs longer than this is abandoned.
    Clock::duration time_limit = std::chrono::seconds(20);
};

// Worker stacks: deep content nesting is bounded by the interpreter, and
// 2 MiB holds it.
inline constexpr std::size_t WORKER_STACK_BYTES = std::size_t{2} << 20;
// A worker waiting for another worker's parse looks at its flags this often.
inline constexpr std::chrono::milliseconds PARSE_WAIT{50};
// The log target of the pool.
inline constexpr std::string_view POOL_LOG_TARGET = "quillery_render::raster";

// The worker count the engine asks for: one fewer than the processors, at
// least 1 and at most 7; 3 when the processor count is not known.
std::size_t engine_render_threads();

struct PoolShared;
struct WorkerThread;

// The worker threads of a retired pool, which finish on their own.
class Retiring {
public:
    // Forgets the threads that have ended; the number still running.
    std::size_t running();

private:
    friend class RenderPool;
    std::vector<std::shared_ptr<WorkerThread>> threads_;
};

class RenderPool {
public:
    // Starts max(threads, 1) workers (none in inline mode, where the
    // calling thread renders one request per try_recv).
    static RenderPool with_mode(base::SharedBuffer bytes, std::size_t threads, RenderConfig config,
                                bool inline_mode, PoolHooks hooks = {});
    // No abandoned worker will be replaced.
    RenderPool without_replacements() &&;

    RenderPool(RenderPool&&) noexcept;
    RenderPool& operator=(RenderPool&&) = delete;
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;
    // Tells every worker to stop; never waits for them.
    ~RenderPool();

    // Replaces the wanted list (most important first).
    void set_queue(std::vector<RenderRequest> requests);
    // Enforces the time limits and returns at most one finished result,
    // never waiting for a worker.
    std::optional<RenderedPage> try_recv();
    // Worker threads still running.
    std::size_t threads() const;
    // Takes the worker threads out and drops the pool.
    Retiring retire() &&;

    const RenderConfig& config() const;

private:
    struct Impl;
    explicit RenderPool(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace quillery::render
