// Running external tools (the test oracles qpdf, mutool, pdftoppm, pdftotext,
// pdfinfo, gs) on files that tests produce, and small file helpers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillery::testing {

struct ToolResult {
    int exit_code = -1; // -1 when the tool could not be started or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with the arguments, feeding `input` to its
// standard input, and collects both outputs.
ToolResult run_tool(const std::vector<std::string>& argv, std::string_view input = {});

// Whether a program of that name is on PATH.
bool tool_available(std::string_view name);

// The source tree (for testdata/), from QUILLERY_SOURCE_DIR or the working folder.
std::filesystem::path source_dir();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace quillery::testing
