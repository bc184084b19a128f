// The logging facade: levels, targets and the filter syntax
// "warn,quillery*=info" (a default level, then target=level directives).
//
// A target is a component path such as "quillery::render". A directive's
// pattern matches a target equal to it, a target below it ("quillery::render"
// covers "quillery::render::pool"), or, when it ends in '*', any target that
// starts with what precedes the '*'. The longest matching pattern wins.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillery::base::log {

enum class Level : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);
std::optional<Level> parse_level(std::string_view name);

struct Directive {
    std::string pattern; // empty for the default level
    Level level = Level::Warn;
};

class Filter {
public:
    // Reads the filter syntax. Unknown level names make the directive invalid;
    // invalid directives are skipped and listed in `rejected`.
    static Filter parse(std::string_view text, std::vector<std::string>* rejected = nullptr);

    Level level_for(std::string_view target) const;
    const std::vector<Directive>& directives() const { return directives_; }

private:
    Level default_level_ = Level::Warn;
    std::vector<Directive> directives_;
};

inline constexpr std::string_view default_filter = "warn,quillery*=info";

// One log record as a sink receives it.
struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};
using Sink = std::function<void(const Record&)>;

// Replaces the filter (thread-safe). The initial filter is `default_filter`.
void set_filter(Filter filter);
// Reads the filter from the environment variable, or the default when unset.
void set_filter_from_env(const char* variable);
// Replaces the sink (thread-safe); an empty sink restores the standard one,
// which writes through spdlog to standard error.
void set_sink(Sink sink);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

template <class... Args>
void emit(std::string_view target, Level level, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(target, level)) write(target, level, fmt::format(f, std::forward<Args>(args)...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(target, Level::Error, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(target, Level::Warn, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(target, Level::Info, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(target, Level::Debug, f, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    emit(target, Level::Trace, f, std::forward<Args>(args)...);
}

} // namespace quillery::base::log
