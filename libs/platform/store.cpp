#include "platform/store.hpp"

#include <nlohmann/json.hpp>

namespace quillery::platform {

Store::Store(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

Store Store::load(std::optional<std::filesystem::path> file, std::string* problem) {
    Store store(file);
    if (!file) return store;
    std::error_code ec;
    if (!std::filesystem::exists(*file, ec)) return store;
    auto text = read_file(*file, 16u << 20);
    if (!text) {
        if (problem) *problem = text.error().text();
        return store;
    }
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        if (problem) *problem = file->string() + " is not a settings file; starting with defaults";
        return store;
    }
    for (auto& [key, value] : json.items())
        if (value.is_string()) store.values_[key] = value.get<std::string>();
    return store;
}

std::optional<std::string> Store::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Store::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

void Store::remove(const std::string& key) { values_.erase(key); }

PlatformResult<void> Store::save() const {
    if (!file_) return {};
    std::error_code ec;
    std::filesystem::create_directories(file_->parent_path(), ec);
    if (ec)
        return std::unexpected(
            PlatformError{"cannot create " + file_->parent_path().string() + ": " + ec.message()});
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : values_) json[key] = value;
    return write_private_file(*file_, json.dump(1) + "\n");
}

} // namespace quillery::platform
