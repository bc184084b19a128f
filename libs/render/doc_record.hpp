// The inspection record of a document: the facts the engine and the
// interface read about it (version, protection, information, pages, comments,
// layers, warnings, size), read through the page renderer's reader; and the
// check that bytes reopen for display with the expected page count.
//
// The outline, attachments and the XFA layout are not read yet: their lists
// stay empty and an XFA form is reported as a warning only. Fonts are listed
// by name only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "cos/objref.hpp"
#include "render/render_config.hpp"

namespace quillery::render::inspect {

struct PageInfo {
    std::array<float, 4> box{0, 0, 0, 0}; // the visible box in user space
    float width = 0;                      // displayed, rotation applied
    float height = 0;
    int rotation = 0;                     // 0, 90, 180 or 270
};

struct Annotation {
    std::size_t page = 0;
    std::string subtype;
    std::optional<cos::ObjRef> reference;
};

struct Layer {
    cos::ObjRef reference;
    std::string name;
    bool visible = true;
};

// The six information slots, in their order.
enum class InfoSlot : std::uint8_t { Title, Author, Subject, Keywords, Creator, Producer };
inline constexpr std::array<const char*, 6> INFO_KEYS = {"Title",    "Author",  "Subject",
                                                         "Keywords", "Creator", "Producer"};

struct DocInfo {
    std::string version;
    bool encrypted = false;
    std::array<std::optional<std::string>, 6> info; // by InfoSlot
    std::vector<PageInfo> pages;
    std::vector<Annotation> annotations;
    std::vector<Layer> layers;
    std::vector<std::vector<cos::ObjRef>> radio_groups;
    std::vector<std::string> fonts; // /BaseFont names of the pages' fonts, each once
    std::vector<std::string> warnings;
    std::uint64_t file_size = 0;
    // Absent without an XFA form; otherwise whether it needs laying out.
    std::optional<bool> xfa;

    std::optional<std::string>& slot(InfoSlot s) { return info[static_cast<std::size_t>(s)]; }
    const std::optional<std::string>& slot(InfoSlot s) const {
        return info[static_cast<std::size_t>(s)];
    }
};

inline constexpr const char* XFA_NOT_READ =
    "This document holds an XFA form; XFA forms are not read yet, so its AcroForm fields are "
    "shown as they are";

std::expected<DocInfo, OpenError> inspect(base::SharedBuffer bytes, const std::string* password);

// Reopens the bytes with the renderer's reader and compares the page count.
std::expected<void, OpenError> check_pages(base::SharedBuffer bytes, const std::string* password,
                                           std::size_t expected);

} // namespace quillery::render::inspect
