// Page organisation and document structure: the few operations the engine
// needs today (page count, document information, the title preference).
// The page edits, outline, boxes, transitions and attachments are not built
// yet; the engine refuses those edits instead of calling here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cos/document.hpp"

namespace quillery::organize {

class OrganizeError {
public:
    explicit OrganizeError(std::string message)
        : message_(std::move(message)) {}
    std::string text() const { return message_; }
    bool operator==(const OrganizeError&) const = default;

private:
    std::string message_;
};

// The number of pages found by walking the page tree; an error when the
// catalog has no page tree.
Result<std::size_t, OrganizeError> page_count(const cos::Document& doc);

// The document information entry as text; none when absent or not a string.
Result<std::optional<std::string>, OrganizeError> info(const cos::Document& doc,
                                                        std::string_view key);

// Sets a document information entry (an empty value removes it). The Info
// dictionary is made when the document has none.
Result<void, OrganizeError> set_info(cos::Document& doc, std::string_view key,
                                     std::string_view value);

// Rebuilding a missing page tree is not available yet: always an error.
Result<std::size_t, OrganizeError> recover_page_tree(cos::Document& doc);

namespace view {
// Whether /ViewerPreferences /DisplayDocTitle is true.
bool displays_doc_title(const cos::Document& doc);
} // namespace view

} // namespace quillery::organize
