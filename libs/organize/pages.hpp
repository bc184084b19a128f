// Page edits over the object store: rotating, deleting, moving, reversing
// pages and inserting blank ones. Every operation checks its whole page list
// before it changes anything, so a refusal leaves the store as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillery::organize {

// The references of all pages in page order, from a walk of the page tree.
Result<std::vector<cos::ObjRef>, OrganizeError> pages(const cos::Document& doc);

// The page's effective rotation in degrees (0, 90, 180 or 270), inherited
// through the page tree.
Result<int, OrganizeError> page_rotation(const cos::Document& doc, std::size_t page);

// Turns the listed pages by `degrees` (a multiple of 90; negative turns
// counter-clockwise). A page listed twice turns once.
Result<void, OrganizeError> rotate_pages(cos::Document& doc, const std::vector<std::size_t>& list,
                                         std::int64_t degrees);

// Removes the listed pages; at least one page must remain.
Result<void, OrganizeError> delete_pages(cos::Document& doc, const std::vector<std::size_t>& list);

// Moves the listed pages, in the order listed (each once), so that they stand
// together before the page that was at `target` (the page count: at the end).
Result<void, OrganizeError> move_pages(cos::Document& doc, const std::vector<std::size_t>& list,
                                       std::size_t target);

// The listed pages, each counted once, change places so that their order is
// reversed; every other page keeps its place. Fewer than two are refused.
Result<void, OrganizeError> reverse_pages(cos::Document& doc, const std::vector<std::size_t>& list);

// A blank page of the given size in points, inserted before the page at
// `position` (the page count: at the end).
Result<void, OrganizeError> insert_blank_page(cos::Document& doc, std::size_t position,
                                              double width, double height);

} // namespace quillery::organize
