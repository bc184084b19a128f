// The application's command line: NUL-separated arguments read as the process
// entry reads them, file URLs decoded and relative paths made absolute.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 256; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    const auto cl = quillery::ui::parse_command_line(args);
    (void)quillery::ui::absolute_paths(cl.files, "/work");
    for (const auto& a : args)
        if (a.starts_with("file://")) (void)quillery::ui::file_url_to_path(a);
    return 0;
}
