#include "ui/command_line.hpp"

#include <sys/stat.h>

#include <cstdint>

namespace quillery::ui {

namespace {
bool regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool valid_utf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
        else return false;
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}
} // namespace

std::string usage_text() {
    return "Usage: VelqoPDF [options] [files\u2026]\n"
           "\n"
           "Opens the files in the Velqo PDF desktop app.\n"
           "\n"
           "Options:\n"
           "  --new-window                open a window of its own instead of passing the files to a running Velqo PDF\n"
           "  --create-images [images\u2026]   put the images in one PDF and ask for the page DPI\n"
           "  --control FILE            enable the UI control channel (lumvo-cli ui --control FILE \u2026)\n"
           "  --page N, --zoom 150, --layout continuous, --theme dark, \u2026\n"
           "                              view settings applied once the files are open\n"
           "  -h, --help                  print this and exit\n"
           "  --version                   print the version and exit\n"
           "  --                          every later argument is a file\n"
           "\n"
           "To inspect, convert or edit PDFs from a script, use lumvo-cli (lumvo-cli --help).";
}

std::string file_url_to_path(const std::string& arg) {
    std::string rest = arg.substr(7);
    if (rest.size() >= 9 && rest.starts_with("localhost")) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return arg;
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    if (!valid_utf8(out)) return arg;
    return out;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    bool files_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (files_only) {
            cl.files.push_back(a);
            continue;
        }
        if (a == "-h" || a == "--help") {
            cl.print = usage_text();
            return cl;
        }
        if (a == "--version") {
            cl.print = "Velqo PDF " + std::string(kReleaseLabel);
            return cl;
        }
        if (a == "--control") {
            if (i + 1 < args.size())
                cl.control_path = args[++i];
            else
                cl.control_path.reset();
        } else if (a == "--new-window") {
            cl.new_window = true;
        } else if (a == "--create-images") {
            cl.create_images = true;
        } else if (a == "--") {
            files_only = true;
        } else if (a.starts_with("--")) {
            std::string name = a;
            while (name.starts_with("--")) name.erase(0, 2);
            std::string value = i + 1 < args.size() ? args[++i] : std::string();
            cl.options.emplace_back(std::move(name), std::move(value));
        } else if (a.size() >= 7 && a.starts_with("file://")) {
            cl.files.push_back(file_url_to_path(a));
        } else {
            cl.files.push_back(a);
        }
    }
    return cl;
}

std::vector<std::string> rejoin_split_paths(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < files.size()) {
        if (regular_file(files[i])) {
            out.push_back(files[i++]);
            continue;
        }
        bool joined = false;
        const std::size_t most = std::min<std::size_t>(32, files.size() - i);
        for (std::size_t n = most; n >= 2; --n) {
            std::string candidate = files[i];
            for (std::size_t k = 1; k < n; ++k) candidate += " " + files[i + k];
            if (regular_file(candidate)) {
                out.push_back(candidate);
                i += n;
                joined = true;
                break;
            }
        }
        if (!joined) out.push_back(files[i++]);
    }
    return out;
}

std::vector<std::string> absolute_paths(const std::vector<std::string>& files,
                                        const std::filesystem::path& cwd) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        if (f.empty() || f.starts_with('/')) {
            out.push_back(f);
            continue;
        }
        out.push_back((cwd / f).string());
    }
    return out;
}

} // namespace quillery::ui
