#include "base/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace quillery::base::log {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool matches(std::string_view pattern, std::string_view target) {
    if (!pattern.empty() && pattern.back() == '*') {
        return target.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    if (target == pattern) return true;
    return target.size() > pattern.size() + 2 && target.starts_with(pattern) &&
           target.substr(pattern.size(), 2) == "::";
}

struct Global {
    std::shared_mutex mutex;
    Filter filter = Filter::parse(default_filter);
    Sink sink;
};

Global& global() {
    static Global g;
    return g;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
    case Level::Off: break;
    }
    return spdlog::level::off;
}

void standard_sink(const Record& r) {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("quillery");
        l->set_level(spdlog::level::trace);
        l->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %v");
        return l;
    }();
    logger->log(to_spdlog(r.level), "{}: {}", r.target, r.message);
}

} // namespace

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Off: return "off";
    case Level::Error: return "error";
    case Level::Warn: return "warn";
    case Level::Info: return "info";
    case Level::Debug: return "debug";
    case Level::Trace: return "trace";
    }
    return "off";
}

std::optional<Level> parse_level(std::string_view name) {
    for (Level l :
         {Level::Off, Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        if (name.size() == level_name(l).size()) {
            bool same = true;
            for (std::size_t i = 0; i < name.size(); ++i) {
                char c = name[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                same = same && c == level_name(l)[i];
            }
            if (same) return l;
        }
    }
    return std::nullopt;
}

Filter Filter::parse(std::string_view text, std::vector<std::string>* rejected) {
    Filter f;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            // A bare word is a default level, or a target enabled at every level.
            if (auto level = parse_level(item)) {
                f.default_level_ = *level;
            } else {
                f.directives_.push_back({std::string(item), Level::Trace});
            }
            continue;
        }
        std::string_view pattern = trim(item.substr(0, eq));
        auto level = parse_level(trim(item.substr(eq + 1)));
        if (pattern.empty() || !level) {
            if (rejected) rejected->emplace_back(item);
            continue;
        }
        f.directives_.push_back({std::string(pattern), *level});
    }
    return f;
}

Level Filter::level_for(std::string_view target) const {
    Level level = default_level_;
    std::size_t best = 0;
    bool found = false;
    for (const Directive& d : directives_) {
        if (matches(d.pattern, target) && (!found || d.pattern.size() >= best)) {
            level = d.level;
            best = d.pattern.size();
            found = true;
        }
    }
    return level;
}

void set_filter(Filter filter) {
    std::unique_lock lock(global().mutex);
    global().filter = std::move(filter);
}

void set_filter_from_env(const char* variable) {
    const char* value = std::getenv(variable);
    set_filter(Filter::parse(value && *value ? std::string_view(value) : default_filter));
}

void set_sink(Sink sink) {
    std::unique_lock lock(global().mutex);
    global().sink = std::move(sink);
}

bool enabled(std::string_view target, Level level) {
    if (level == Level::Off) return false;
    std::shared_lock lock(global().mutex);
    return static_cast<int>(level) <= static_cast<int>(global().filter.level_for(target));
}

void write(std::string_view target, Level level, std::string_view message) {
    Sink sink;
    {
        std::shared_lock lock(global().mutex);
        sink = global().sink;
    }
    const Record record{level, target, message};
    if (sink) {
        sink(record);
    } else {
        standard_sink(record);
    }
}

} // namespace quillery::base::log
