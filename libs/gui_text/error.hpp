// GuiTextError: the error of the interface text layer, a message for users.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillery::gui_text {

class GuiTextError {
public:
    explicit GuiTextError(std::string message)
        : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    std::string text() const { return message_; }
    bool operator==(const GuiTextError&) const = default;

private:
    std::string message_;
};

template <class T>
using GuiTextResult = std::expected<T, GuiTextError>;

} // namespace quillery::gui_text
