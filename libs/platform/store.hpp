// The settings store: named values (each a text, usually JSON) kept in one
// JSON file in the settings folder, written through a temporary file and a
// rename so that a crash never leaves half a file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/private_file.hpp"

namespace quillery::platform {

class Store {
public:
    // An empty store that will be written to `file` (absent: never written).
    explicit Store(std::optional<std::filesystem::path> file = std::nullopt);
    // Reads the file; a missing or unreadable file gives an empty store (the
    // application starts with its defaults), with the reason in `problem`.
    static Store load(std::optional<std::filesystem::path> file, std::string* problem = nullptr);

    std::optional<std::string> get(const std::string& key) const;
    void set(const std::string& key, std::string value);
    void remove(const std::string& key);
    // Writes the file (creating its folder); nothing to do without a file.
    PlatformResult<void> save() const;
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    std::optional<std::filesystem::path> file_;
    std::map<std::string, std::string> values_;
};

} // namespace quillery::platform
