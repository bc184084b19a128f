// The log filter comes from an environment variable: outside data.
#include "base/log.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::base::log;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> rejected;
    const Filter f = Filter::parse(text, &rejected);
    (void)f.level_for("quillery::cos");
    (void)f.level_for("");
    for (const Directive& d : f.directives()) (void)f.level_for(d.pattern);
    return 0;
}
