#include "qbench.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/atomic_file.hpp"

namespace qbench {
namespace {

std::vector<Verb>& verbs() {
    static std::vector<Verb> all;
    return all;
}

int usage() {
    std::fprintf(stderr, "usage: qbench VERB [ARGS...]\n\nverbs:\n");
    auto all = verbs();
    std::sort(all.begin(), all.end(),
              [](const Verb& a, const Verb& b) { return std::string_view(a.name) < b.name; });
    for (const Verb& v : all) std::fprintf(stderr, "  %s %s\n", v.name, v.usage);
    return 1;
}

} // namespace

Registrar::Registrar(Verb verb) {
    verbs().push_back(verb);
}

int fail(std::string_view message) {
    std::fprintf(stderr, "error: %.*s\n", static_cast<int>(message.size()), message.data());
    return 1;
}

std::optional<std::vector<std::uint8_t>> read_input(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        fail("cannot read " + path);
        return std::nullopt;
    }
    // One sized read: a byte-wise iterator costs seconds on large inputs.
    const std::streamoff size = in.tellg();
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        fail("cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}

bool write_output(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (auto written = quillery::base::write_atomically(path, bytes); !written) {
        fail("cannot write " + path + ": " + written.error().text());
        return false;
    }
    return true;
}

bool write_output(const std::string& path, std::string_view bytes) {
    return write_output(path, quillery::base::as_span(bytes));
}

std::optional<std::string> option(Args args, std::string_view name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i].starts_with("--") && std::string_view(args[i]).substr(2) == name) {
            return args[i + 1];
        }
    }
    return std::nullopt;
}

std::vector<std::string> positional(Args args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--")) {
            ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

} // namespace qbench

int main(int argc, char** argv) {
    if (argc < 2) return qbench::usage();
    const std::string_view name = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const qbench::Verb& v : qbench::verbs()) {
        if (name == v.name) return v.run(args);
    }
    if (name != "help" && name != "--help") qbench::fail(fmt::format("unknown verb {}", name));
    return qbench::usage();
}
