#include "render/render_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "render/test_documents.hpp"

namespace quillery::render {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds, polling; generous so that a loaded machine
// never fails a test that is merely slow. Every condition waited for only
// becomes true once and stays true.
template <class F>
bool eventually(F done) {
    const auto give_up = Clock::now() + 30s;
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A clock that moves only when the test moves it.
struct FakeClock {
    std::atomic<std::int64_t> ns{0};
    Clock::time_point now() const {
        return Clock::time_point{} + std::chrono::nanoseconds(ns.load());
    }
    void advance(Clock::duration d) {
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }
};

// A renderer under the test's control: pages in `blocked` wait until the test
// releases them or the job is cancelled; pages in `crashing` throw.
struct FakeRenderer {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::uint64_t> blocked;
    std::set<std::uint64_t> crashing;
    std::map<std::uint64_t, int> started;   // renders begun, by page
    std::map<std::uint64_t, int> cancelled; // renders that saw their cancel flag
    std::atomic<int> opens{0};

    int started_count(std::uint64_t page) {
        std::lock_guard lock(mutex);
        return started[page];
    }
    int cancelled_count(std::uint64_t page) {
        std::lock_guard lock(mutex);
        return cancelled[page];
    }
    void release(std::uint64_t page) {
        {
            std::lock_guard lock(mutex);
            blocked.erase(page);
        }
        changed.notify_all();
    }

    RenderOutcome render(const interpreter::InterpreterSettings& settings, const RenderRequest& r) {
        std::unique_lock lock(mutex);
        ++started[r.page];
        changed.notify_all();
        if (crashing.contains(r.page)) throw std::runtime_error("boom");
        while (blocked.contains(r.page)) {
            if (settings.cancel_flag && settings.cancel_flag->load()) {
                ++cancelled[r.page];
                break;
            }
            // The cancel flag is not a condition of this variable: look again soon.
            changed.wait_for(lock, 1ms);
        }
        return RenderOutput{1, 1, Pixels{1, 2, 3, 4}, nullptr};
    }
};

struct Harness {
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    PoolHooks hooks() const {
        PoolHooks h;
        auto fake = renderer;
        auto c = clock;
        h.open = [fake](base::SharedBuffer, const std::string*) -> SharedDocument {
            ++fake->opens;
            return std::make_shared<const OpenedDocument>(
                OpenedDocument{cos::Document::new_empty(), {}});
        };
        h.render = [fake](const OpenedDocument&, raster::RenderCache&,
                          const interpreter::InterpreterSettings& s, const RenderConfig&,
                          const RenderRequest& r) { return fake->render(s, r); };
        h.now = [c] { return c->now(); };
        return h;
    }
    RenderPool pool(std::size_t threads) const {
        return RenderPool::with_mode(base::share({}), threads, RenderConfig{}, false, hooks());
    }
};

RenderRequest req(std::uint64_t page, float scale = 1, bool text = false) {
    RenderRequest r;
    r.page = page;
    r.scale = scale;
    r.text = text;
    return r;
}

std::optional<RenderedPage> receive(RenderPool& pool) {
    std::optional<RenderedPage> page;
    eventually([&] { return (page = pool.try_recv()).has_value(); });
    return page;
}

// Ends the pool and waits for its threads so that nothing outlives the test.
void retire_and_wait(RenderPool pool) {
    Retiring retiring = std::move(pool).retire();
    EXPECT_TRUE(eventually([&] { return retiring.running() == 0; }));
}

TEST(RenderPool, DeliversByRankNotByFinishingOrder) {
    Harness h;
    h.renderer->blocked = {2, 3};
    RenderPool pool = h.pool(1);
    // Page 2 starts first and stays running while the list grows around it.
    pool.set_queue({req(2)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(2) == 1; }));
    // Page 3 is last: once it starts, the single worker has delivered 0 and 1.
    pool.set_queue({req(0), req(1), req(2), req(3)});
    h.renderer->release(2);
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(3) == 1; }));
    // Finished in the order 2, 0, 1; delivered 0, 1, 2.
    for (std::uint64_t page : {0, 1, 2}) {
        auto result = pool.try_recv();
        ASSERT_TRUE(result) << page;
        EXPECT_EQ(result->request.page, page);
        EXPECT_FALSE(result->error);
        EXPECT_EQ(result->pixels.size(), 4u);
    }
    EXPECT_FALSE(pool.try_recv());
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, ObsoleteResultsAreNeverDelivered) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(1);
    pool.set_queue({req(0)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    // Page 0 is no longer wanted: its job is cancelled and its result dropped.
    pool.set_queue({req(1)});
    auto result = receive(pool);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->request.page, 1u);
    EXPECT_EQ(h.renderer->cancelled_count(0), 1);
    EXPECT_FALSE(pool.try_recv());
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, TimeoutOnSharedParseRetriesOnOwnParseThenSkipsThePage) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(2);
    pool.set_queue({req(0)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    EXPECT_EQ(h.renderer->opens.load(), 1);

    // Exactly at the limit nothing happens; past it the job is abandoned
    // and its request goes back for a worker's own parse.
    h.clock->advance(20s);
    EXPECT_FALSE(pool.try_recv());
    EXPECT_EQ(h.renderer->cancelled_count(0), 0);
    h.clock->advance(1ns);
    EXPECT_FALSE(pool.try_recv());
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 2; }));
    EXPECT_EQ(h.renderer->opens.load(), 2); // the retried job opened its own copy

    h.clock->advance(21s);
    auto result = pool.try_recv();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "page 1 took longer than 20 s and was skipped; the page may be "
                             "damaged or extremely complex");

    // Later raster requests for that page are answered without rendering;
    // its text is still tried.
    h.renderer->release(0);
    pool.set_queue({req(0, 2), req(0, 1, true)});
    std::map<bool, RenderedPage> answers;
    ASSERT_TRUE(eventually([&] {
        if (auto r = pool.try_recv()) answers.emplace(r->request.text, *r);
        return answers.size() == 2;
    }));
    EXPECT_EQ(answers[false].error,
              "page 1 was skipped earlier because rendering failed or took too long");
    EXPECT_FALSE(answers[true].error);
    EXPECT_EQ(h.renderer->started_count(0), 3); // the text request only
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, TextTimeoutMessage) {
    Harness h;
    h.renderer->blocked = {4};
    RenderPool pool = h.pool(1);
    pool.set_queue({req(4, 1, true)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(4) == 1; }));
    h.clock->advance(21s);
    EXPECT_FALSE(pool.try_recv()); // first time on the shared parse: retried
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(4) == 2; }));
    h.clock->advance(21s);
    auto result = pool.try_recv();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "text extraction for page 5 took longer than 20 s and was skipped; "
                             "the page may be damaged or extremely complex");
    retire_and_wait(std::move(pool));
}

constexpr std::string_view ALL_EXCEEDED =
    "all render workers exceeded their time limits; close and reopen the document to try again";

TEST(RenderPool, AllWorkersAbandonedWithoutReplacements) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(1).without_replacements();
    pool.set_queue({req(0), req(1)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    h.clock->advance(21s);
    // One answer per call, most important first.
    for (std::uint64_t page : {0, 1}) {
        auto result = pool.try_recv();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->request.page, page);
        EXPECT_EQ(result->error, ALL_EXCEEDED);
    }
    EXPECT_FALSE(pool.try_recv());
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, ReplacementBudgetIsTheThreadCount) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(1);
    pool.set_queue({req(0)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    h.clock->advance(21s);
    // The only worker is replaced once: no "all workers" answer yet.
    EXPECT_FALSE(pool.try_recv());
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 2; }));
    h.clock->advance(21s);
    auto result = pool.try_recv();
    ASSERT_TRUE(result);
    EXPECT_NE(result->error.value_or(""), ALL_EXCEEDED); // the page's own timeout
    // The replacement was abandoned too and the budget is spent.
    pool.set_queue({req(5)});
    result = pool.try_recv();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, ALL_EXCEEDED);
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, WaitingResultsHoldWorkersBack) {
    Harness h;
    RenderPool pool = h.pool(1);
    std::vector<RenderRequest> wanted;
    for (std::uint64_t i = 0; i < 40; ++i) wanted.push_back(req(i));
    pool.set_queue(wanted);
    const auto total = [&] {
        int n = 0;
        for (std::uint64_t i = 0; i < 40; ++i) n += h.renderer->started_count(i);
        return n;
    };
    ASSERT_TRUE(eventually([&] { return total() == 32; }));
    // Giving a wrong worker time to take a 33rd job; this can only miss a
    // fault, never invent one.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(total(), 32);
    auto first = pool.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->request.page, 0u);
    EXPECT_TRUE(eventually([&] { return total() == 33; }));
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, ThreadsCountsRunningWorkersOnly) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(2).without_replacements();
    EXPECT_EQ(pool.threads(), 2u);
    pool.set_queue({req(0)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    h.clock->advance(21s);
    EXPECT_FALSE(pool.try_recv());
    // The abandoned worker ends once its render sees the cancel flag.
    EXPECT_TRUE(eventually([&] { return pool.threads() == 1; }));
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, OpeningIsNotTimedAndWaitersGiveUpWhenCancelled) {
    Harness h;
    // The first opening waits for the test.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool entered = false;
    };
    auto gate = std::make_shared<Gate>();
    PoolHooks hooks = h.hooks();
    hooks.open = [gate, inner = hooks.open](base::SharedBuffer b, const std::string* p) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        lock.unlock();
        return inner(std::move(b), p);
    };
    RenderPool pool = RenderPool::with_mode(base::share({}), 2, RenderConfig{}, false, hooks);
    pool.set_queue({req(0), req(1)});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(gate->mutex);
        return gate->entered;
    }));
    // Obtaining the document has no time limit.
    h.clock->advance(100s);
    EXPECT_FALSE(pool.try_recv());
    // Nothing is wanted any more: the worker waiting for the parse gives up.
    pool.set_queue({});
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    pool.set_queue({req(2)});
    auto result = receive(pool);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->request.page, 2u);
    EXPECT_FALSE(result->error);
    EXPECT_EQ(h.renderer->opens.load(), 1);
    EXPECT_EQ(h.renderer->started_count(0), 0);
    EXPECT_EQ(h.renderer->started_count(1), 0);
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, CrashIsContainedAndThePageSkippedAfterwards) {
    Harness h;
    h.renderer->crashing = {2};
    RenderPool pool = h.pool(1);
    pool.set_queue({req(2)});
    auto result = receive(pool);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "renderer crashed on page 3: boom");
    // The worker survives; the crash retired the shared parse, so the next
    // job opens its own copy.
    pool.set_queue({req(2, 3), req(1)});
    std::vector<RenderedPage> got;
    ASSERT_TRUE(eventually([&] {
        if (auto r = pool.try_recv()) got.push_back(*r);
        return got.size() == 2;
    }));
    EXPECT_EQ(got[0].request.page, 2u);
    EXPECT_EQ(got[0].error, "page 3 was skipped earlier because rendering failed or took too long");
    EXPECT_EQ(got[1].request.page, 1u);
    EXPECT_FALSE(got[1].error);
    EXPECT_EQ(h.renderer->opens.load(), 2);
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, DroppingWhileRenderingReturnsAtOnce) {
    Harness h;
    h.renderer->blocked = {0};
    RenderPool pool = h.pool(2);
    EXPECT_EQ(pool.threads(), 2u);
    pool.set_queue({req(0)});
    ASSERT_TRUE(eventually([&] { return h.renderer->started_count(0) == 1; }));
    Retiring retiring = std::move(pool).retire();
    // The blocked render sees its cancel flag, the idle worker its closed channel.
    EXPECT_TRUE(eventually([&] { return retiring.running() == 0; }));
    EXPECT_EQ(h.renderer->cancelled_count(0), 1);
}

TEST(RenderPool, InlineModeRendersOnTheCallersThread) {
    RenderPool pool =
        RenderPool::with_mode(test::document(2, "/MediaBox [0 0 20 10]"), 4, RenderConfig{}, true);
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_FALSE(pool.try_recv());
    pool.set_queue({req(1), req(0), req(7)});
    for (std::uint64_t page : {1, 0}) {
        auto result = pool.try_recv();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->request.page, page);
        EXPECT_FALSE(result->error);
        EXPECT_EQ(result->width, 20u);
    }
    auto missing = pool.try_recv();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, "page 8 does not exist");
    EXPECT_FALSE(pool.try_recv());
}

TEST(RenderPool, RealRendersThroughWorkers) {
    RenderPool pool =
        RenderPool::with_mode(test::document(6, "/MediaBox [0 0 40 30]", "0 0 1 rg 0 0 10 10 re f"),
                              3, RenderConfig{}, false);
    std::vector<RenderRequest> wanted;
    for (std::uint64_t i = 0; i < 6; ++i) wanted.push_back(req(i, 2));
    pool.set_queue(wanted);
    std::set<std::uint64_t> pages;
    ASSERT_TRUE(eventually([&] {
        if (auto r = pool.try_recv()) {
            EXPECT_FALSE(r->error) << *r->error;
            EXPECT_EQ(r->width, 80u);
            EXPECT_EQ(r->height, 60u);
            pages.insert(r->request.page);
        }
        return pages.size() == 6;
    }));
    retire_and_wait(std::move(pool));
}

TEST(RenderPool, EngineThreadCount) {
    const std::size_t n = engine_render_threads();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 7u);
}

// ---- The work queue on its own ----

RenderedPage result_for(const RenderRequest& r, std::size_t bytes = 4) {
    RenderedPage page;
    page.request = r;
    page.pixels.resize(bytes);
    return page;
}

TEST(WorkQueue, RepeatsKeepTheFirstAndWorkersTakeTheMostImportant) {
    WorkQueue q;
    EXPECT_TRUE(q.replace({req(3), req(1), req(3), req(2)}).empty());
    const State s = q.snapshot_counts();
    ASSERT_EQ(s.wanted.size(), 3u);
    EXPECT_EQ(s.rank.at(key_of(req(1))), 1u);
    EXPECT_EQ(q.pop()->page, 3u);
    EXPECT_EQ(q.pop()->page, 1u);
    EXPECT_EQ(q.pop()->page, 2u);
    EXPECT_FALSE(q.pop());
}

TEST(WorkQueue, KeysCompareFloatBits) {
    RenderRequest a = req(0, 0.0f);
    RenderRequest b = req(0, -0.0f);
    EXPECT_NE(key_of(a), key_of(b));
    RenderRequest nan = req(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(key_of(nan), key_of(nan));
    RenderRequest zoomed = req(0);
    zoomed.view_zoom = 1.0f;
    EXPECT_NE(key_of(zoomed), key_of(req(0)));
}

TEST(WorkQueue, RanksDecideDeliveryAndObsoleteResultsDrop) {
    WorkQueue q;
    q.replace({req(0), req(1), req(2), req(3)});
    std::vector<RenderRequest> taken;
    while (auto r = q.pop()) taken.push_back(*r);
    // Finished in the order 3, 0, 1; page 2 is still running.
    for (std::uint64_t page : {3, 0, 1})
        EXPECT_FALSE(q.send_valid_with_tokens(result_for(req(page)), {make_token(true)}));
    EXPECT_EQ(q.take_best()->request.page, 0u);
    EXPECT_EQ(q.take_best()->request.page, 1u);
    // Page 3 is no longer wanted; page 2 is and is running.
    EXPECT_EQ(q.replace({req(2), req(1)}), std::vector<Key>{});
    EXPECT_FALSE(q.take_best());
    // Page 2 finished with its token cleared: back in the wanted list.
    EXPECT_FALSE(q.send_valid_with_tokens(result_for(req(2)), {make_token(false)}));
    EXPECT_EQ(q.pop()->page, 2u);
    // The empty list drops everything and names the running job obsolete.
    EXPECT_EQ(q.replace({}), std::vector<Key>{key_of(req(2))});
    EXPECT_TRUE(q.cancel_obsolete(req(2)));
}

TEST(WorkQueue, BackPressure) {
    WorkQueue q;
    std::vector<RenderRequest> list;
    for (std::uint64_t i = 0; i < 40; ++i) list.push_back(req(i));
    q.replace(list);
    for (std::uint64_t i = 0; i < MAX_COMPLETED; ++i) {
        auto r = q.pop();
        ASSERT_TRUE(r);
        q.send_valid_with_tokens(result_for(*r), {});
    }
    // 32 results wait: no worker takes a new job until one is taken.
    EXPECT_FALSE(q.pop());
    EXPECT_TRUE(q.take_best());
    EXPECT_TRUE(q.pop());

    // The byte bound: one result of the whole budget blocks the queue, but
    // a single result is always accepted however large.
    WorkQueue big;
    big.replace({req(0), req(1)});
    big.pop();
    big.send_valid_with_tokens(result_for(req(0), MAX_COMPLETED_COST), {});
    EXPECT_FALSE(big.pop());
}

TEST(WorkQueue, RetryKeepsRankOrder) {
    WorkQueue q;
    q.replace({req(0), req(1), req(2), req(3), req(4)});
    std::vector<RenderRequest> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(*q.pop());
    q.retry(req(3));
    q.retry(req(1));
    q.retry(req(4));
    q.retry(req(1)); // already waiting
    q.retry(req(9)); // not wanted
    EXPECT_EQ(q.pop()->page, 1u);
    EXPECT_EQ(q.pop()->page, 3u);
    EXPECT_EQ(q.pop()->page, 4u);
    EXPECT_FALSE(q.pop());
}

TEST(WorkQueue, AbandonedResultGoesFirstAndMakesRoom) {
    WorkQueue q;
    std::vector<RenderRequest> list;
    for (std::uint64_t i = 0; i < 33; ++i) list.push_back(req(i));
    q.replace(list);
    for (std::uint64_t i = 0; i < MAX_COMPLETED; ++i)
        q.send_valid_with_tokens(result_for(*q.pop()), {});
    auto last = q.pop();
    ASSERT_FALSE(last); // full
    // A timed-out page's answer pushes out the last waiting result, which is
    // queued again.
    q.push_front(result_for(req(32)));
    const State s = q.snapshot_counts();
    EXPECT_EQ(s.completed.size(), MAX_COMPLETED);
    EXPECT_EQ(s.completed.front().result.request.page, 32u);
    ASSERT_EQ(s.wanted.size(), 2u);
    EXPECT_EQ(s.wanted.back().page, 31u);
}

TEST(WorkQueue, ResultCostCountsCapacities) {
    RenderedPage page;
    page.pixels.reserve(400);
    page.pixels.resize(4);
    EXPECT_EQ(result_cost(page), 400 + sizeof(RenderedPage));
    page.error = std::string(100, 'x');
    const std::uint64_t with_error = result_cost(page);
    EXPECT_GE(with_error, 400 + sizeof(RenderedPage) + 100);

    auto text = std::make_shared<PageText>();
    text->glyphs.reserve(10);
    text->glyphs.push_back({std::string(50, 'a'), {}});
    text->lines.reserve(10);
    text->space_before.reserve(10);
    text->tab_before.reserve(1000); // not counted
    const std::uint64_t glyph_text = text->glyphs[0].text.capacity();
    page.text = text;
    EXPECT_EQ(result_cost(page),
              with_error + sizeof(PageText) + 10 * sizeof(TextGlyph) + 40 + 10 + glyph_text);
}

TEST(WorkQueue, ClosedQueueTakesAndDeliversNothing) {
    WorkQueue q;
    q.replace({req(0), req(1)});
    auto r = q.pop();
    q.close();
    EXPECT_FALSE(q.pop());
    EXPECT_TRUE(q.send_valid_with_tokens(result_for(*r), {}));
    EXPECT_TRUE(q.replace({req(0)}).empty());
    EXPECT_FALSE(q.take_best());
}

} // namespace
} // namespace quillery::render
