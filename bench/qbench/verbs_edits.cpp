// The edits verb: a list of edits read from JSON, applied one by one through
// the engine session (each one undo step), optionally all undone again, and
// the result saved checked.
//
// The script is a JSON array; each element names its variant and payload:
//   {"edit": "RotatePages", "pages": [0, 2], "degrees": 90}
//   {"edit": "DeletePages", "pages": [1]}
//   {"edit": "MovePages", "pages": [3], "target": 0}
//   {"edit": "ReversePages", "pages": [0, 1, 2]}
//   {"edit": "InsertBlankPage", "position": 0, "width": 612, "height": 792}
//   {"edit": "ChangeInfo", "key": "Title", "value": "Report"}
//   {"edit": "ProtectWithPassword", "open_password": "a", "permissions_password": "b",
//    "permissions": 4294967292, "level": "AES-256"}
//   {"edit": "RemoveSecurity"}
//   {"edit": "Batch", "label": "Tidy", "edits": [ ... ]}
// Any other variant name gives that variant without payload, which the
// engine refuses until its library exists.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

#include "engine/session.hpp"
#include "qbench.hpp"

namespace {

namespace engine = quillery::engine;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<engine::EditKind> kind_named(std::string_view name) {
    for (std::size_t i = 0; i < engine::EDIT_KIND_COUNT; ++i) {
        const auto kind = static_cast<engine::EditKind>(i);
        if (engine::kind_name(kind) == name) return kind;
    }
    return std::nullopt;
}

std::optional<quillery::crypt::EncryptionLevel> level_named(std::string_view name) {
    using quillery::crypt::EncryptionLevel;
    if (name == "AES-256") return EncryptionLevel::Aes256;
    if (name == "AES-128") return EncryptionLevel::Aes128;
    if (name == "RC4-128") return EncryptionLevel::Rc4_128;
    if (name == "RC4-40") return EncryptionLevel::Rc4_40;
    return std::nullopt;
}

// One edit from its JSON object; the error says which field is wrong.
std::expected<engine::Edit, std::string> edit_of(const json& item) {
    if (!item.is_object() || !item.contains("edit") || !item["edit"].is_string())
        return std::unexpected("every edit is an object with an \"edit\" name");
    const std::string name = item["edit"];
    try {
        auto pages = [&] { return item.at("pages").get<std::vector<std::size_t>>(); };
        if (name == "RotatePages") return engine::Edit::rotate_pages(pages(), item.at("degrees").get<std::int64_t>());
        if (name == "DeletePages") return engine::Edit::delete_pages(pages());
        if (name == "MovePages") return engine::Edit::move_pages(pages(), item.at("target").get<std::size_t>());
        if (name == "ReversePages") return engine::Edit::reverse_pages(pages());
        if (name == "InsertBlankPage")
            return engine::Edit::insert_blank_page(item.at("position").get<std::size_t>(),
                                                   item.value("width", 612.0), item.value("height", 792.0));
        if (name == "ChangeInfo")
            return engine::Edit::change_info(item.at("key").get<std::string>(), item.at("value").get<std::string>());
        if (name == "RemoveSecurity") return engine::Edit::remove_security();
        if (name == "ProtectWithPassword") {
            engine::Protection p;
            if (item.contains("open_password")) p.open_password = item["open_password"].get<std::string>();
            if (item.contains("permissions_password"))
                p.permissions_password = item["permissions_password"].get<std::string>();
            p.permissions = item.value("permissions", 0xFFFFFFFCu);
            p.encrypt_metadata = item.value("encrypt_metadata", true);
            const auto level = level_named(item.value("level", std::string("AES-256")));
            if (!level) return std::unexpected("unknown level (AES-256, AES-128, RC4-128 or RC4-40)");
            p.level = *level;
            return engine::Edit::protect_with_password(std::move(p));
        }
        if (name == "Batch") {
            std::vector<engine::Edit> inner;
            for (const json& sub : item.at("edits")) inner.push_back(edit_of(sub).value());
            return engine::Edit::batch(item.value("label", std::string("Edits")), std::move(inner));
        }
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("edit {}: {}", name, e.what()));
    }
    if (auto kind = kind_named(name)) return engine::Edit::pending(*kind);
    return std::unexpected(fmt::format("no edit is named \"{}\"", name));
}

int edits(qbench::Args all) {
    // The one flag without a value is taken out before options are read.
    std::vector<std::string> kept;
    for (const std::string& a : all)
        if (a != "--undo-all") kept.push_back(a);
    const bool undo_all = kept.size() != all.size();
    const qbench::Args args(kept);
    const auto files = qbench::positional(args);
    const auto script = qbench::option(args, "script");
    if (files.size() != 1 || !script)
        return qbench::fail("usage: qbench edits FILE --script EDITS.json [--save OUT] [--password P] [--undo-all]");
    const auto out = qbench::option(args, "save");
    auto text = qbench::read_input(*script);
    if (!text) return 1;
    const json list = json::parse(text->begin(), text->end(), nullptr, false);
    if (list.is_discarded() || !list.is_array()) return qbench::fail("the script is not a JSON array of edits");
    std::vector<engine::Edit> plan;
    for (const json& item : list) {
        auto edit = edit_of(item);
        if (!edit) return qbench::fail(fmt::format("edit {}: {}", plan.size() + 1, edit.error()));
        plan.push_back(std::move(*edit));
    }
    auto data = qbench::read_input(files[0]);
    if (!data) return 1;
    engine::Session session;
    auto id = session.open(std::filesystem::path(files[0]).filename().string(), files[0],
                           quillery::base::share(std::move(*data)), qbench::option(args, "password"));
    if (!id) return qbench::fail(id.error().text());
    engine::Document& doc = *session.find(*id);
    if (!doc.editor) return qbench::fail("this document can't be edited: " + doc.edit_error.value_or(""));
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (auto r = session.apply(*id, plan[i]); !r)
            return qbench::fail(fmt::format("edit {} ({}): {}", i + 1, plan[i].label().text, r.error().text()));
    const double ms = ms_since(t0);
    const std::size_t depth = doc.editor->undo.size();
    double undo_ms = 0;
    if (undo_all) {
        const auto tu = Clock::now();
        while (!doc.editor->undo.empty())
            if (auto r = session.undo(*id); !r) return qbench::fail(r.error().text());
        undo_ms = ms_since(tu);
    }
    std::string saved;
    if (out) {
        auto bytes = session.save_bytes(*id);
        if (!bytes) return qbench::fail(bytes.error().text());
        if (auto r = session.check_save(*id, *bytes); !r) return qbench::fail(r.error().text());
        if (!qbench::write_output(*out, std::span<const std::uint8_t>(**bytes))) return 1;
        saved = fmt::format(" bytes={}", (*bytes)->size());
    }
    fmt::print("steps={} undo_depth={} pages={} ms={:.1f}{}{}\n", plan.size(), depth, doc.page_count(), ms,
               undo_all ? fmt::format(" undo_ms={:.1f}", undo_ms) : std::string(), saved);
    return 0;
}

QBENCH_VERB("edits",
            "FILE --script EDITS.json [--save OUT] [--password P] [--undo-all]"
            "  (apply a JSON list of edits through the engine session, one undo step each)",
            edits);

} // namespace
