// The command table: every command the interface offers, with its label,
// icon, top menu, shortcut and enabling rule, in one static list that the
// menus, toolbox, palette, shortcut dispatcher and control channel all read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edit/added.hpp"
#include "engine/session.hpp"

namespace quillery::engine::commands {

using edit::added::MarkKind;

struct Shortcut {
    std::string_view key;
    bool command = false;
    bool shift = false;
    bool ctrl = false;

    // With symbols: "⌃⇧⌘S"; without: "Ctrl+Shift+S".
    std::string label(bool symbols) const;
};

enum class EnableRule : std::uint8_t {
    Always,
    HasDocument,
    Assemble,
    Modify,
    Annotate,
    Copy,
    Print,
    FillForm,
    HasComments,
    HasFields,
    HasRedactionMarks,
    HasMark,
    SetPassword,
    RemoveSecurity,
    Unlock,
    Undo,
    Redo,
    CoverPage,
};

struct Enable {
    EnableRule rule = EnableRule::Always;
    MarkKind mark = MarkKind::HeaderFooter; // HasMark only

    static constexpr Enable has_mark(MarkKind kind) { return {EnableRule::HasMark, kind}; }
    bool operator==(const Enable&) const = default;
};

struct CommandSpec {
    std::optional<std::string_view> menu;
    std::string_view id;
    std::string_view label;
    std::string_view icon;
    std::optional<Shortcut> shortcut;
    Enable enable;
    bool in_text_fields = true;
};

// The whole table, in its fixed order.
std::span<const CommandSpec> all();

// The record with exactly this id.
const CommandSpec* command(std::string_view id);

bool is_enabled(const CommandSpec& spec, const Session& session, std::optional<DocId> doc);

std::string current_label(const CommandSpec& spec, const Session& session,
                          std::optional<DocId> doc);

} // namespace quillery::engine::commands
