#include "render/render_pool.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "base/log.hpp"

namespace quillery::render {

namespace {

enum class ParseState : std::uint8_t { Empty, Parsing, Ready, Retired, RetiredEarly };

// A bounded channel of capacity 1 carrying empty messages: any number of
// wake-ups while a worker is busy collapse into one.
class WakeChannel {
public:
    void try_send() {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || pending_) return;
            pending_ = true;
        }
        changed_.notify_one();
    }
    // Blocks until a message (true) or the closing of the channel (false).
    bool recv() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ || closed_; });
        if (!pending_) return false;
        pending_ = false;
        return true;
    }
    void take_pending() {
        std::lock_guard lock(mutex_);
        pending_ = false;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool closed_ = false;
};

std::string took_too_long(const RenderRequest& request, Clock::duration limit) {
    const double seconds = std::chrono::duration<double>(limit).count();
    const long long shown = std::max(1LL, std::llround(seconds));
    return fmt::format("{} {} took longer than {} s and was skipped; the page may be damaged or "
                       "extremely complex",
                       request.text ? "text extraction for page" : "page",
                       page_number(request.page), shown);
}

constexpr std::string_view ALL_EXCEEDED =
    "all render workers exceeded their time limits; close and reopen the document to try again";
constexpr std::string_view PARSER_RETIRED = "the shared parser was retired";

std::size_t stack_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    // Sanitiser builds give every frame redzones; the same depth needs more room.
    return WORKER_STACK_BYTES * 4;
#else
    return WORKER_STACK_BYTES;
#endif
}

} // namespace

struct Busy {
    RenderRequest request;
    Clock::time_point stage_started;
    Token cancel;
    Token valid;
    int stage = 0; // 0 obtaining the document, 1 shared parse, 2 own parse (or none)
};

struct PoolParser {
    std::mutex mutex;
    std::condition_variable changed;
    ParseState state = ParseState::Empty;
    SharedDocument document;
    Token valid = make_token(true);

    void retire() {
        {
            std::lock_guard lock(mutex);
            valid->store(false, std::memory_order_release);
            document.reset();
            state = (state == ParseState::Ready || state == ParseState::Retired)
                        ? ParseState::Retired
                        : ParseState::RetiredEarly;
        }
        changed.notify_all();
    }
};

struct PoolShared {
    std::shared_ptr<WorkQueue> queue = std::make_shared<WorkQueue>();
    PoolParser parser;
    std::mutex busy_mutex;
    std::vector<std::optional<Busy>> busy;
    std::mutex failed_mutex;
    std::set<std::pair<std::uint64_t, bool>> failed;
    std::mutex stop_mutex;
    std::vector<Token> stop;
    PoolHooks hooks;

    bool has_failed(const RenderRequest& r) {
        std::lock_guard lock(failed_mutex);
        return failed.contains({r.page, r.text});
    }
    void add_failed(const RenderRequest& r) {
        std::lock_guard lock(failed_mutex);
        failed.insert({r.page, r.text});
    }
    // Empties the worker's slot; false when the pool had emptied it already
    // (the job was abandoned).
    bool clear_slot(std::size_t index) {
        std::lock_guard lock(busy_mutex);
        if (index >= busy.size() || !busy[index]) return false;
        busy[index].reset();
        return true;
    }
    bool set_busy_stage(std::size_t index, int stage) {
        std::lock_guard lock(busy_mutex);
        if (index >= busy.size() || !busy[index]) return false;
        if (busy[index]->stage != stage) {
            busy[index]->stage = stage;
            busy[index]->stage_started = hooks.now();
        }
        return true;
    }
};

struct WorkerThread {
    std::atomic<bool> finished{false};
};

namespace {

struct WorkerArgs {
    std::size_t index = 0;
    base::SharedBuffer bytes;
    RenderConfig config;
    std::shared_ptr<PoolShared> shared;
    std::shared_ptr<WakeChannel> wake;
    Token stop;
    std::shared_ptr<WorkerThread> thread;
};

// What a worker keeps across jobs: the document (null when it failed to
// open), whether it is the shared parse, and the caches of its renders.
struct LocalDocument {
    SharedDocument document;
    bool shared = false;
    raster::RenderCache cache;
};

SharedDocument open_contained(PoolShared& sh, const base::SharedBuffer& bytes,
                              const RenderConfig& config) {
    try {
        return sh.hooks.open(bytes, config.password.get());
    } catch (...) {
        return nullptr; // an opening that fails inside counts as a failed opening
    }
}

// Obtains the document from the shared parse; nothing when the worker gave
// up waiting because its job was cancelled or it was told to stop.
std::optional<LocalDocument> obtain(WorkerArgs& a, const Token& cancel) {
    PoolShared& sh = *a.shared;
    PoolParser& p = sh.parser;
    std::unique_lock lock(p.mutex);
    for (;;) {
        switch (p.state) {
        case ParseState::Empty: {
            p.state = ParseState::Parsing;
            lock.unlock();
            SharedDocument doc = open_contained(sh, a.bytes, a.config);
            lock.lock();
            LocalDocument local;
            if (p.state == ParseState::Parsing) {
                p.state = ParseState::Ready;
                p.document = doc;
                local.document = std::move(doc);
                local.shared = true;
            }
            lock.unlock();
            p.changed.notify_all();
            return local;
        }
        case ParseState::Parsing:
            p.changed.wait_for(lock, PARSE_WAIT);
            if (cancel->load() || a.stop->load()) return std::nullopt;
            a.wake->take_pending();
            break;
        case ParseState::Ready: {
            LocalDocument local;
            local.document = p.document;
            local.shared = true;
            return local;
        }
        case ParseState::Retired: {
            lock.unlock();
            LocalDocument local;
            local.document = open_contained(sh, a.bytes, a.config);
            return local;
        }
        case ParseState::RetiredEarly: return LocalDocument{};
        }
    }
}

void worker(WorkerArgs& a) {
    PoolShared& sh = *a.shared;
    WorkQueue& queue = *sh.queue;
    const std::size_t me = a.index;
    std::optional<LocalDocument> local;
    auto warnings = std::make_shared<WarningList>();
    // The configuration's settings are the same for every job; each job
    // adds its own cancel flag.
    const interpreter::InterpreterSettings base_settings = a.config.settings();

    // Returns true when the queue was closed.
    const auto deliver = [&](RenderedPage page, std::vector<Token> tokens) {
        return queue.send_valid_with_tokens(std::move(page), std::move(tokens));
    };
    const auto failed_page = [](std::string message) {
        return RenderOutcome(std::unexpected(RenderFailure{std::move(message), false}));
    };

    for (;;) {
        if (local && local->shared && !sh.parser.valid->load(std::memory_order_acquire))
            local.reset();
        std::optional<RenderRequest> request = queue.pop();
        if (!request) {
            if (!a.wake->recv()) return;
            continue;
        }
        if (queue.cancel_obsolete(*request)) continue;
        const Token cancel = make_token(false);
        const Token valid = make_token(true);
        const Clock::time_point started = sh.hooks.now();

        if (sh.has_failed(*request)) {
            RenderedPage page = finish_at(
                *request, started, sh.hooks.now(),
                failed_page(fmt::format(
                    "page {} was skipped earlier because rendering failed or took too long",
                    page_number(request->page))),
                {});
            if (deliver(std::move(page), {})) return;
            continue;
        }
        {
            std::lock_guard lock(sh.busy_mutex);
            const int stage = !local ? 0 : (local->shared ? 1 : 2);
            sh.busy[me] = Busy{*request, sh.hooks.now(), cancel, valid, stage};
        }
        if (queue.cancel_obsolete(*request)) {
            sh.clear_slot(me);
            continue;
        }
        if (!local) {
            local = obtain(a, cancel);
            if (!local) {
                if (!sh.clear_slot(me)) return;
                queue.retry(*request);
                continue;
            }
        }
        if (!sh.set_busy_stage(me, local->shared ? 1 : 2)) return;
        if (queue.cancel_obsolete(*request)) {
            sh.clear_slot(me);
            continue;
        }
        if (local->shared && !sh.parser.valid->load(std::memory_order_acquire)) {
            if (!sh.clear_slot(me)) return;
            RenderedPage page = finish_at(*request, started, sh.hooks.now(),
                                          failed_page(std::string(PARSER_RETIRED)), {});
            local.reset();
            if (deliver(std::move(page), {valid, sh.parser.valid})) return;
            continue;
        }

        take_warnings(warnings);
        interpreter::InterpreterSettings settings = base_settings;
        settings.cancel_flag = cancel;
        settings = warning_settings(settings, warnings);
        RenderOutcome outcome;
        bool crashed = false;
        if (!local->document) {
            outcome = failed_page(std::string(NOT_PARSED));
        } else {
            try {
                outcome =
                    sh.hooks.render(*local->document, local->cache, settings, a.config, *request);
            } catch (...) {
                crashed = true;
                outcome = std::unexpected(RenderFailure{
                    fmt::format("renderer crashed on page {}: {}", page_number(request->page),
                                panic_message(std::current_exception())),
                    true});
            }
        }
        std::vector<RenderWarning> reported = take_warnings(warnings);
        if (!sh.clear_slot(me)) return; // abandoned: the pool has answered for it
        std::vector<Token> tokens{valid};
        if (crashed) {
            sh.parser.retire();
            sh.add_failed(*request);
            local.reset();
        } else if (local->shared) {
            tokens.push_back(sh.parser.valid);
        }
        RenderedPage page =
            finish_at(*request, started, sh.hooks.now(), std::move(outcome), std::move(reported));
        if (deliver(std::move(page), std::move(tokens))) return;
    }
}

void* worker_entry(void* raw) {
    std::unique_ptr<WorkerArgs> args(static_cast<WorkerArgs*>(raw));
    // Thread names are at most 15 bytes on this platform.
    const std::string name = fmt::format("quillery-render-{}", args->index).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    const std::shared_ptr<WorkerThread> thread = args->thread;
    try {
        worker(*args);
    } catch (...) {
        base::log::error(POOL_LOG_TARGET, "render worker {} failed: {}", args->index,
                         panic_message(std::current_exception()));
    }
    args.reset();
    thread->finished.store(true, std::memory_order_release);
    return nullptr;
}

} // namespace

std::size_t engine_render_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    if (n == 0) return 3;
    return std::clamp<std::size_t>(n > 1 ? n - 1 : 1, 1, 7);
}

std::size_t Retiring::running() {
    std::erase_if(threads_, [](const std::shared_ptr<WorkerThread>& t) {
        return t->finished.load(std::memory_order_acquire);
    });
    return threads_.size();
}

struct RenderPool::Impl {
    std::optional<PageRenderer> inline_renderer;
    RenderConfig config;
    std::shared_ptr<PoolShared> shared;
    std::optional<ResultReceiver> receiver;
    std::shared_ptr<WorkQueue> queue;
    base::SharedBuffer bytes;
    std::mutex wake_mutex;
    std::vector<std::shared_ptr<WakeChannel>> wake_senders;
    mutable std::mutex threads_mutex;
    std::vector<std::shared_ptr<WorkerThread>> threads;
    std::mutex budget_mutex;
    std::size_t replacement_budget = 0;
    std::mutex abandoned_mutex;
    std::size_t abandoned = 0;

    bool spawn_worker();
    void wake_workers();
    std::size_t started() const {
        std::lock_guard lock(threads_mutex);
        return threads.size();
    }
};

bool RenderPool::Impl::spawn_worker() {
    auto args = std::make_unique<WorkerArgs>();
    {
        std::lock_guard busy_lock(shared->busy_mutex);
        args->index = shared->busy.size();
        shared->busy.emplace_back();
        args->stop = make_token(false);
        std::lock_guard stop_lock(shared->stop_mutex);
        shared->stop.push_back(args->stop);
    }
    const std::size_t index = args->index;
    auto wake = std::make_shared<WakeChannel>();
    auto thread = std::make_shared<WorkerThread>();
    args->bytes = bytes;
    args->config = config;
    args->shared = shared;
    args->wake = wake;
    args->thread = thread;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes());
    // Workers are never joined: a worker abandoned for its time limit may
    // still be inside the interpreter when the pool is gone.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int rc = pthread_create(&id, &attr, worker_entry, args.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        base::log::error(POOL_LOG_TARGET, "could not spawn render worker {}: {}", index,
                         std::strerror(rc));
        return false;
    }
    args.release(); // the thread owns it now
    {
        std::lock_guard lock(wake_mutex);
        wake_senders.push_back(std::move(wake));
    }
    std::lock_guard lock(threads_mutex);
    threads.push_back(std::move(thread));
    return true;
}

void RenderPool::Impl::wake_workers() {
    std::lock_guard lock(wake_mutex);
    for (const auto& w : wake_senders) w->try_send();
}

RenderPool::RenderPool(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
RenderPool::RenderPool(RenderPool&&) noexcept = default;

RenderPool RenderPool::with_mode(base::SharedBuffer bytes, std::size_t threads, RenderConfig config,
                                 bool inline_mode, PoolHooks hooks) {
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    impl->bytes = bytes;
    impl->shared = std::make_shared<PoolShared>();
    impl->shared->hooks = std::move(hooks);
    impl->queue = impl->shared->queue;
    impl->receiver.emplace(impl->queue);
    if (!inline_mode) {
        const std::size_t count = std::max<std::size_t>(threads, 1);
        impl->replacement_budget = count;
        for (std::size_t i = 0; i < count; ++i) impl->spawn_worker();
    }
    if (impl->started() == 0) impl->inline_renderer.emplace(bytes, config);
    return RenderPool(std::move(impl));
}

RenderPool RenderPool::without_replacements() && {
    {
        std::lock_guard lock(impl_->budget_mutex);
        impl_->replacement_budget = 0;
    }
    return std::move(*this);
}

RenderPool::~RenderPool() {
    if (!impl_) return;
    PoolShared& sh = *impl_->shared;
    {
        std::lock_guard lock(sh.busy_mutex);
        for (auto& slot : sh.busy)
            if (slot) {
                slot->cancel->store(true);
                slot->valid->store(false);
            }
    }
    {
        std::lock_guard lock(sh.stop_mutex);
        for (auto& s : sh.stop) s->store(true);
    }
    impl_->receiver.reset(); // closes the queue
    std::lock_guard lock(impl_->wake_mutex);
    for (auto& w : impl_->wake_senders) w->close();
    impl_->wake_senders.clear();
}

const RenderConfig& RenderPool::config() const {
    return impl_->config;
}

void RenderPool::set_queue(std::vector<RenderRequest> requests) {
    const std::vector<Key> obsolete = impl_->queue->replace(std::move(requests));
    if (!obsolete.empty()) {
        PoolShared& sh = *impl_->shared;
        std::lock_guard lock(sh.busy_mutex);
        for (auto& slot : sh.busy) {
            if (!slot) continue;
            const Key mine = key_of(slot->request);
            for (const Key& k : obsolete) {
                if (mine.page == k.page && mine.tag == k.tag && mine.tile == k.tile &&
                    mine.scale_bits == k.scale_bits && mine.text == k.text) {
                    slot->cancel->store(true);
                    slot->valid->store(false);
                    break;
                }
            }
        }
    }
    impl_->wake_workers();
}

std::optional<RenderedPage> RenderPool::try_recv() {
    Impl& p = *impl_;
    WorkQueue& queue = *p.queue;
    if (p.inline_renderer) {
        const auto request = queue.pop();
        if (!request) return std::nullopt;
        RenderedPage page = p.inline_renderer->render(*request);
        queue.finish_inline(*request);
        return page;
    }

    PoolShared& sh = *p.shared;
    const Clock::duration limit = sh.hooks.time_limit;
    std::vector<Busy> abandoned;
    {
        std::lock_guard busy_lock(sh.busy_mutex);
        std::lock_guard stop_lock(sh.stop_mutex);
        const Clock::time_point now = sh.hooks.now();
        for (std::size_t i = 0; i < sh.busy.size(); ++i) {
            auto& slot = sh.busy[i];
            if (!slot || slot->stage < 1) continue;
            // A clock that went backwards never exceeds the limit.
            if (now <= slot->stage_started || now - slot->stage_started <= limit) continue;
            Busy job = std::move(*slot);
            slot.reset();
            job.cancel->store(true);
            job.valid->store(false);
            if (i < sh.stop.size()) sh.stop[i]->store(true);
            abandoned.push_back(std::move(job));
        }
    }
    if (!abandoned.empty()) {
        std::lock_guard lock(p.abandoned_mutex);
        p.abandoned =
            p.abandoned > SIZE_MAX - abandoned.size() ? SIZE_MAX : p.abandoned + abandoned.size();
    }
    for (const Busy& job : abandoned) {
        sh.parser.retire();
        if (job.stage == 1) {
            // Another try on a worker's own parse.
            queue.retry(job.request);
        } else {
            sh.add_failed(job.request);
            const Clock::time_point now = sh.hooks.now();
            queue.push_front(finish_at(
                job.request, now, now,
                std::unexpected(RenderFailure{took_too_long(job.request, limit), false}), {}));
        }
        std::lock_guard lock(p.budget_mutex);
        if (p.replacement_budget > 0 && p.spawn_worker()) --p.replacement_budget;
    }

    std::optional<RenderedPage> chosen = queue.take_best();
    p.wake_workers();
    if (chosen) return chosen;

    const std::size_t started = p.started();
    std::size_t abandoned_count;
    {
        std::lock_guard lock(p.abandoned_mutex);
        abandoned_count = p.abandoned;
    }
    if (started > 0 && abandoned_count >= started) {
        if (const auto request = queue.pop()) {
            queue.finish_inline(*request);
            const Clock::time_point now = sh.hooks.now();
            return finish_at(*request, now, now,
                             std::unexpected(RenderFailure{std::string(ALL_EXCEEDED), false}), {});
        }
    }
    return std::nullopt;
}

std::size_t RenderPool::threads() const {
    std::lock_guard lock(impl_->threads_mutex);
    std::size_t running = 0;
    for (const auto& t : impl_->threads)
        if (!t->finished.load(std::memory_order_acquire)) ++running;
    return running;
}

Retiring RenderPool::retire() && {
    Retiring out;
    {
        std::lock_guard lock(impl_->threads_mutex);
        out.threads_ = std::move(impl_->threads);
        impl_->threads.clear();
    }
    RenderPool gone(std::move(*this));
    return out;
}

} // namespace quillery::render
