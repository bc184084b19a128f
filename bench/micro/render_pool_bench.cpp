// The render pool's throughput on a 100-page document with 1 and 7 workers,
// and the time from making a pool to its first finished raster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.hpp"
#include "render/render_pool.hpp"

namespace {

using namespace quillery;

// A page of line art and text, about as busy as a page of a report.
std::string page_content(std::uint32_t seed) {
    std::string s;
    std::uint32_t x = seed * 2654435761u + 1;
    const auto next = [&x](std::uint32_t mod) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % mod;
    };
    for (int i = 0; i < 400; ++i) {
        s += std::to_string(next(100) / 100.0) + " " + std::to_string(next(100) / 100.0) +
             " 0.5 rg ";
        s += std::to_string(next(560)) + " " + std::to_string(next(740)) + " m ";
        for (int k = 0; k < 3; ++k)
            s += std::to_string(next(612)) + " " + std::to_string(next(792)) + " " +
                 std::to_string(next(612)) + " " + std::to_string(next(792)) + " " +
                 std::to_string(next(612)) + " " + std::to_string(next(792)) + " c ";
        s += "f\n";
    }
    s += "0 g BT /F1 10 Tf 40 760 Td 12 TL\n";
    for (int line = 0; line < 60; ++line)
        s += "(The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + ") '\n";
    s += "ET\n";
    return s;
}

// A document of `count` such pages with a correct cross-reference table.
base::SharedBuffer document(std::size_t count) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < count; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
               "/F1 3 0 R >> >> /Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        const std::string content = page_content(static_cast<std::uint32_t>(i));
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream");
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return base::share(base::ByteVector(out.begin(), out.end()));
}

const base::SharedBuffer& hundred_pages() {
    static const base::SharedBuffer bytes = document(100);
    return bytes;
}

std::vector<render::RenderRequest> all_pages(std::size_t count, float scale) {
    std::vector<render::RenderRequest> out;
    for (std::size_t i = 0; i < count; ++i) {
        render::RenderRequest r;
        r.page = i;
        r.scale = scale;
        out.push_back(r);
    }
    return out;
}

// Takes results as the canvas does, polling; stops after `want` results.
std::size_t drain(render::RenderPool& pool, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        if (auto page = pool.try_recv()) {
            benchmark::DoNotOptimize(page->pixels.data());
            ++got;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return got;
}

void BM_RenderPool100Pages(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto& bytes = hundred_pages();
    for (auto _ : state) {
        render::RenderPool pool =
            render::RenderPool::with_mode(bytes, threads, render::RenderConfig{}, false);
        pool.set_queue(all_pages(100, 1.5f));
        drain(pool, 100);
        std::move(pool).retire();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100));
}
BENCHMARK(BM_RenderPool100Pages)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPoolFirstRaster(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto& bytes = hundred_pages();
    for (auto _ : state) {
        render::RenderPool pool =
            render::RenderPool::with_mode(bytes, threads, render::RenderConfig{}, false);
        pool.set_queue(all_pages(100, 1.5f));
        drain(pool, 1);
        state.PauseTiming();
        std::move(pool).retire();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderPoolFirstRaster)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
