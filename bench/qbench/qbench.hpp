// qbench verbs. Each verb file defines its verbs with QBENCH_VERB; a verb gets
// its arguments (after the verb name) and returns the exit status. On success
// it prints one line of key=value facts; on failure a clear message on
// standard error and status 1.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qbench {

using Args = std::span<const std::string>;

struct Verb {
    const char* name;
    const char* usage;
    int (*run)(Args args);
};

struct Registrar {
    explicit Registrar(Verb verb);
};

// Prints "error: <message>" to standard error and returns 1.
int fail(std::string_view message);

// Reads a whole file; nullopt (after printing the error) when it cannot.
std::optional<std::vector<std::uint8_t>> read_input(const std::string& path);

// Writes a whole output file atomically (the old file stays as it was when
// the write fails); false (after printing the error) when it cannot.
bool write_output(const std::string& path, std::span<const std::uint8_t> bytes);
bool write_output(const std::string& path, std::string_view bytes);

// The value after `--name` in args, if present.
std::optional<std::string> option(Args args, std::string_view name);
// The arguments that are not options or option values (options take one value).
std::vector<std::string> positional(Args args);

} // namespace qbench

#define QBENCH_CONCAT2(a, b) a##b
#define QBENCH_CONCAT(a, b) QBENCH_CONCAT2(a, b)
#define QBENCH_VERB(name, usage, fn)                                                               \
    static ::qbench::Registrar QBENCH_CONCAT(qbench_registrar_, __LINE__)({name, usage, fn})
