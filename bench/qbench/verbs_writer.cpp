// Verbs of the PDF writer: a full rewrite of a file (optionally with new or
// removed password protection), and an incremental update that sets the
// document title.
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
#include "crypt/create.hpp"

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

// Opens with `password` when given, else trying the empty password.
std::optional<cos::Document> open_file(const std::string& path, std::size_t& size,
                                       const std::optional<std::string>& password) {
    auto data = read_whole(path);
    if (!data) return std::nullopt;
    size = data->size();
    auto doc = cos::Document::open_as(base::share(std::move(*data)),
                                      password ? cos::Credentials::password(*password)
                                               : cos::Credentials::none(),
                                      cos::max_decoded_size);
    if (!doc) {
        qbench::fail(doc.error().text());
        return std::nullopt;
    }
    return std::move(*doc);
}

// The protection level of a --protect value.
std::optional<crypt::EncryptionLevel> level_named(std::string_view name) {
    if (name == "rc4-40") return crypt::EncryptionLevel::Rc4_40;
    if (name == "rc4-128") return crypt::EncryptionLevel::Rc4_128;
    if (name == "aes-128") return crypt::EncryptionLevel::Aes128;
    if (name == "aes-256") return crypt::EncryptionLevel::Aes256;
    return std::nullopt;
}

std::string now_as_pdf_date() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return cos::pdf_date(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

int rewrite(qbench::Args args) {
    constexpr const char* usage =
        "usage: qbench rewrite IN OUT [--object-streams] [--protect rc4-40|rc4-128|aes-128|aes-256 "
        "--user U --owner O] [--unprotect] [--password P]";
    std::vector<std::string> files;
    bool object_streams = false;
    bool unprotect = false;
    std::optional<std::string> protect, user, owner, password;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--object-streams") {
            object_streams = true;
        } else if (a == "--unprotect") {
            unprotect = true;
        } else if (a == "--protect" || a == "--user" || a == "--owner" || a == "--password") {
            auto& into = a == "--protect" ? protect
                         : a == "--user"  ? user
                         : a == "--owner" ? owner
                                          : password;
            if (!value(into)) return qbench::fail(a + " needs a value; " + usage);
        } else if (a.starts_with("--")) {
            return qbench::fail("unknown option " + a + "; " + usage);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return qbench::fail(usage);
    if (protect && unprotect) return qbench::fail("--protect and --unprotect exclude each other");
    if ((user || owner) && !protect) return qbench::fail("--user and --owner go with --protect");
    std::optional<crypt::EncryptionLevel> level;
    if (protect) {
        level = level_named(*protect);
        if (!level) return qbench::fail("unknown protection level " + *protect + "; " + usage);
    }
    std::size_t size = 0;
    auto doc = open_file(files[0], size, password);
    if (!doc) return 1;
    if (level) {
        auto seed = crypt::random_seed();
        if (!seed) return qbench::fail(seed.error().text());
        crypt::EncryptionRequest request;
        request.seed = *seed;
        request.user_password = user.value_or("");
        request.owner_password = owner.value_or("");
        // Every permission granted: the verb measures protection, not policy.
        request.permissions = crypt::permission_mask;
        request.level = *level;
        if (auto set = doc->set_encryption(request); !set) return qbench::fail(set.error().text());
    } else if (unprotect) {
        if (auto removed = doc->remove_encryption(); !removed)
            return qbench::fail(removed.error().text());
    }
    cos::WriteOptions options;
    options.object_streams = object_streams;
    auto bytes = cos::write_full_with_flate_level(*doc, options, cos::default_flate_level);
    if (!bytes) return qbench::fail(bytes.error().text());
    if (!qbench::write_output(files[1], *bytes)) return 1;
    const char* protection = level ? protect->c_str() : unprotect ? "none" : "kept";
    fmt::print("bytes_in={} bytes_out={} object_streams={} protection={}\n", size, bytes->size(),
               object_streams ? 1 : 0, protection);
    return 0;
}

int incremental(qbench::Args args) {
    constexpr const char* usage =
        "usage: qbench incremental IN OUT --set-title TEXT [--password P]";
    const auto title = qbench::option(args, "set-title");
    const auto password = qbench::option(args, "password");
    const auto files = qbench::positional(args);
    if (!title || files.size() != 2) return qbench::fail(usage);
    for (const std::string& a : args)
        if (a.starts_with("--") && a != "--set-title" && a != "--password")
            return qbench::fail("unknown option " + a + "; " + usage);
    std::size_t size = 0;
    auto doc = open_file(files[0], size, password);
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
    if (!qbench::write_output(files[1], *bytes)) return 1;
    fmt::print("bytes_in={} bytes_out={}\n", size, bytes->size());
    return 0;
}

QBENCH_VERB("rewrite",
            "IN OUT [--object-streams] [--protect LEVEL --user U --owner O] [--unprotect] "
            "[--password P]  (full rewrite of a PDF file; LEVEL rc4-40, rc4-128, aes-128, aes-256)",
            rewrite);
QBENCH_VERB("incremental",
            "IN OUT --set-title TEXT [--password P]  (incremental update setting /Info /Title)",
            incremental);

} // namespace
