// Verbs of the PDF writer: a full rewrite of a file, and an incremental
// update that sets the document title.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "qbench.hpp"

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/incremental.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"

namespace {

using namespace quillery;

std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        qbench::fail("cannot read " + path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!in) {
        qbench::fail("cannot read " + path);
        return std::nullopt;
    }
    return data;
}

bool write_whole(const std::string& path, const base::ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        qbench::fail("cannot write " + path);
        return false;
    }
    return true;
}

std::optional<cos::Document> open_file(const std::string& path, std::size_t& size) {
    auto data = read_whole(path);
    if (!data) return std::nullopt;
    size = data->size();
    auto doc = cos::Document::open(base::share(std::move(*data)));
    if (!doc) {
        qbench::fail(doc.error().text());
        return std::nullopt;
    }
    return std::move(*doc);
}

std::string now_as_pdf_date() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return cos::pdf_date(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

int rewrite(qbench::Args args) {
    constexpr const char* usage = "usage: qbench rewrite IN OUT [--object-streams]";
    std::vector<std::string> files;
    bool object_streams = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--object-streams") {
            object_streams = true;
        } else if (a == "--protect" || a == "--unprotect" || a == "--password") {
            return qbench::fail(a + " is not available yet: saving with new or removed "
                                    "protection comes with the encryption work");
        } else if (a.starts_with("--")) {
            return qbench::fail("unknown option " + a + "; " + usage);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return qbench::fail(usage);
    std::size_t size = 0;
    auto doc = open_file(files[0], size);
    if (!doc) return 1;
    cos::WriteOptions options;
    options.object_streams = object_streams;
    auto bytes = cos::write_full_with_flate_level(*doc, options, cos::default_flate_level);
    if (!bytes) return qbench::fail(bytes.error().text());
    if (!write_whole(files[1], *bytes)) return 1;
    fmt::print("bytes_in={} bytes_out={} object_streams={}\n", size, bytes->size(),
               object_streams ? 1 : 0);
    return 0;
}

int incremental(qbench::Args args) {
    constexpr const char* usage = "usage: qbench incremental IN OUT --set-title TEXT";
    const auto title = qbench::option(args, "set-title");
    const auto files = qbench::positional(args);
    if (!title || files.size() != 2) return qbench::fail(usage);
    for (const std::string& a : args)
        if (a.starts_with("--") && a != "--set-title")
            return qbench::fail("unknown option " + a + "; " + usage);
    std::size_t size = 0;
    auto doc = open_file(files[0], size);
    if (!doc) return 1;
    const cos::Object value(cos::PdfString::text(*title));
    if (const auto info = doc->trailer().reference("Info");
        info && doc->get(info->num)->dict_or_stream_dict()) {
        auto done = doc->update_dict(*info, [&](cos::Dict& d) { d.set("Title", value); });
        if (!done) return qbench::fail(done.error().text());
    } else {
        cos::Dict d;
        d.set("Title", value);
        const cos::ObjRef ref = doc->add(std::move(d));
        doc->trailer_mut().set("Info", cos::Object(ref));
    }
    cos::WriteOptions options;
    options.mod_date = now_as_pdf_date();
    options.free_unlinked = true;
    auto bytes = cos::write_incremental(*doc, options);
    if (!bytes) return qbench::fail(bytes.error().text());
    if (!write_whole(files[1], *bytes)) return 1;
    fmt::print("bytes_in={} bytes_out={}\n", size, bytes->size());
    return 0;
}

QBENCH_VERB("rewrite", "IN OUT [--object-streams]  (full rewrite of a PDF file)", rewrite);
QBENCH_VERB("incremental", "IN OUT --set-title TEXT  (incremental update setting /Info /Title)",
            incremental);

} // namespace
