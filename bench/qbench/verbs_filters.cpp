// Verbs of the stream filters.
#include "qbench.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

#include "filters/filters.hpp"

namespace {

namespace filters = quillery::filters;

// The largest decoded size any stream may have.
constexpr std::uint64_t decode_limit = std::uint64_t{1} << 30;

// The whole file in one read (the input of a decode can be large).
std::optional<filters::ByteVector> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in) {
        const std::streamoff size = in.tellg();
        filters::ByteVector bytes(static_cast<std::size_t>(size > 0 ? size : 0));
        in.seekg(0);
        if (in.read(reinterpret_cast<char*>(bytes.data()), size)) return bytes;
    }
    qbench::fail("cannot read " + path);
    return std::nullopt;
}

// Fills params from a JSON object with PDF-name keys ("/Predictor": 12).
std::optional<std::string> read_params(const nlohmann::json& entry, filters::Params& p) {
    if (entry.is_null()) return std::nullopt;
    if (!entry.is_object()) return "each --params entry is an object or null";
    for (const auto& [key, value] : entry.items()) {
        std::int64_t* field = key == "/Predictor"          ? &p.predictor
                              : key == "/Colors"           ? &p.colors
                              : key == "/BitsPerComponent" ? &p.bits_per_component
                              : key == "/Columns"          ? &p.columns
                              : key == "/EarlyChange"      ? &p.early_change
                                                           : nullptr;
        if (field == nullptr) return "unknown decode parameter " + key;
        if (!value.is_number_integer()) return key + " is not an integer";
        *field = value.get<std::int64_t>();
    }
    return std::nullopt;
}

int decode(qbench::Args args) {
    const auto pos = qbench::positional(args);
    const auto names = qbench::option(args, "filters");
    if (pos.size() != 1 || !names) {
        return qbench::fail("usage: qbench decode FILE --filters F1,F2 [--params JSON]");
    }
    filters::Chain chain;
    std::string_view rest = *names;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        chain.emplace_back(filters::Filter::from_name(rest.substr(0, comma)), filters::Params{});
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    if (const auto json = qbench::option(args, "params")) {
        const nlohmann::json parsed = nlohmann::json::parse(*json, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array()) {
            return qbench::fail("--params is not a JSON array");
        }
        if (parsed.size() != chain.size()) {
            return qbench::fail(
                fmt::format("--params has {} entries for {} filters", parsed.size(), chain.size()));
        }
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (auto problem = read_params(parsed[i], chain[i].second)) {
                return qbench::fail(*problem);
            }
        }
    }
    const auto data = read_file(pos[0]);
    if (!data) return 1;

    const filters::DecodeOutcome o = filters::run(chain, *data, decode_limit, true, false);
    if (!o.outcome) return qbench::fail(o.outcome.error().text());
    const filters::ByteVector& out = o.outcome->bytes;
    // The decoded bytes go to standard output, so the facts go to standard error.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        return qbench::fail("cannot write the decoded bytes");
    }
    fmt::print(stderr, "bytes_in={} bytes_out={} produced={}\n", data->size(), out.size(),
               o.produced);
    return 0;
}

QBENCH_VERB("decode",
            "FILE --filters F1,F2 [--params JSON]  (decodes raw bytes through a filter chain to "
            "standard output; JSON: [{\"/Predictor\":12,\"/Columns\":5}, null])",
            decode);

} // namespace
