// The hook between the application and the page view: each document tab owns
// one DocumentArea, which draws the tab's content region and runs the view
// commands. The page canvas installs its factory; until then a plain view of
// one page at a time serves.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillery::cos {
class Document;
}

namespace quillery::ui {

using DocId = std::uint64_t;

// What an open document tab shows.
struct OpenDocument {
    DocId id = 0;
    std::shared_ptr<const cos::Document> document;
    std::string name;
    std::optional<std::filesystem::path> path;
    std::size_t pages = 0;
    // The password the document was opened with (rendering needs it).
    std::optional<std::string> password;
};

class DocumentArea {
public:
    virtual ~DocumentArea() = default;
    // Draws into the current toolkit window, inside [min, max] (points).
    virtual void draw(ImVec2 min, ImVec2 max) = 0;
    // View commands ("view.zoom_in", "view.next_page", ...): true when run.
    virtual bool run(std::string_view command) = 0;
    virtual bool set_option(std::string_view name, std::string_view value, std::string* error) = 0;
    // The view's part of the interface state: page, zoom, viewport, pages on screen.
    virtual nlohmann::json state() const = 0;
    virtual std::size_t current_page() const = 0; // from 0
};

using DocumentAreaFactory = std::function<std::unique_ptr<DocumentArea>(const OpenDocument&)>;

// The page canvas installs its view here; empty restores the plain view.
void set_document_area_factory(DocumentAreaFactory factory);
std::unique_ptr<DocumentArea> make_document_area(const OpenDocument& doc);

} // namespace quillery::ui
