// Test helpers of the PostScript export: documents of a few pages built from
// text, and the export of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/postscript.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::render::ps_testing {

struct TestPage {
    TestPage(std::string content_, std::string resources_ = "<<>>", std::string entries_ = "")
        : content(std::move(content_))
        , resources(std::move(resources_))
        , entries(std::move(entries_)) {}
    TestPage(const char* content_)
        : TestPage(std::string(content_)) {}

    std::string content;
    std::string resources;
    // Further page dictionary entries.
    std::string entries;
    std::string media_box = "[0 0 612 792]";
};

struct TestObject {
    std::uint32_t num;
    std::string body;
    std::string data;
    bool is_stream = false;
};

inline TestObject obj(std::uint32_t num, std::string body) {
    return {num, std::move(body), {}, false};
}
inline TestObject stm(std::uint32_t num, std::string entries, std::string data) {
    return {num, std::move(entries), std::move(data), true};
}

// Objects 1 (catalog), 2 (pages), then per page 10 + 2i (the page) and
// 11 + 2i (its content), then `extra` (numbers from 100 are free).
inline std::string document(const std::vector<TestPage>& pages,
                            const std::vector<TestObject>& extra = {},
                            std::string_view pages_entries = "") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                      " " + std::string(pages_entries) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto num = static_cast<std::uint32_t>(10 + 2 * i);
        const TestPage& p = pages[i];
        pdf.object(num, "<< /Type /Page /Parent 2 0 R /MediaBox " + p.media_box + " /Resources " +
                            p.resources + " /Contents " + std::to_string(num + 1) + " 0 R " +
                            p.entries + " >>");
        pdf.stream(num + 1, "", p.content);
    }
    for (const TestObject& o : extra) {
        if (o.is_stream) {
            pdf.stream(o.num, o.body, o.data);
        } else {
            pdf.object(o.num, o.body);
        }
    }
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

inline base::SharedBuffer share(const std::string& s) {
    return base::share(base::ByteVector(s.begin(), s.end()));
}

struct Exported {
    std::string text;  // the file, when it was written
    std::string error; // the message, when it was refused
    bool ok = false;
};

inline Exported run_export(const std::string& pdf, std::vector<std::uint64_t> pages,
                           bool eps = false, PostScriptProgress progress = {},
                           interpreter::InterpreterSettings settings = {},
                           std::optional<std::string> password = std::nullopt) {
    Exported out;
    auto r = export_postscript(share(pdf), password, settings, pages, eps, progress);
    if (r) {
        out.ok = true;
        out.text.assign(r->begin(), r->end());
    } else {
        out.error = r.error().text();
    }
    return out;
}

// The lines of a text.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(at));
            break;
        }
        out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The lines that the device wrote for the first page: between the page clip
// line and the "grestore" that closes the page.
inline std::vector<std::string> page_drawing(std::string_view text) {
    const auto all = lines_of(text);
    std::vector<std::string> out;
    bool in = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!in) {
            in = all[i].starts_with("newpath 0 0 moveto ");
            continue;
        }
        if (all[i] == "%%PageTrailer") break;
        out.push_back(all[i]);
    }
    // The page's closing lines: grestore, restore, (showpage).
    while (!out.empty() && (out.back() == "showpage" || out.back() == "restore")) out.pop_back();
    if (!out.empty() && out.back() == "grestore") out.pop_back();
    return out;
}

} // namespace quillery::render::ps_testing
