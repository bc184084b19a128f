// Optional content (layers) as the page interpreter sees it: the set of
// groups that are off (from the document's default configuration, then the
// user's layer choices), and the visibility stack that marked content and
// XObjects push and pop. Content nested in hidden content stays hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillery::graphics {

// Nesting of /And, /Or and /Not arrays in a visibility expression (VE) that
// is evaluated: real files nest two or three; deeper (or cyclic) expressions
// count as visible.
inline constexpr unsigned max_visibility_expression_depth = 32;
// Groups read from OCProperties: bounds the off set on hostile files.
inline constexpr std::size_t max_optional_content_groups = 65'536;

// One user layer choice: the group by object number and generation.
struct LayerState {
    std::int32_t num = 0;
    std::int32_t generation = 0;
    bool visible = true;
    bool operator==(const LayerState&) const = default;
};

class OptionalContent {
public:
    OptionalContent() = default;
    // Builds the off set from the catalog's OCProperties (its D
    // configuration: BaseState, ON, OFF), then applies `layers` in order.
    OptionalContent(const cos::Document& doc, std::span<const LayerState> layers);

    // The visibility stack is not empty and its top is false.
    bool hidden() const { return !stack_.empty() && !stack_.back(); }
    // The top of the stack, true when it is empty.
    bool current() const { return stack_.empty() || stack_.back(); }
    std::size_t depth() const { return stack_.size(); }

    // Pushes the current visibility (BMC, and BDC without optional content).
    void push_current() { stack_.push_back(current()); }
    // Begins the scope of an optional-content dictionary known by reference:
    // an OCMD is evaluated, a group is visible unless it is off.
    void begin_group(const cos::Dict& dict, cos::ObjRef ref);
    // Begins the scope of a dictionary given directly (an OCMD is
    // evaluated; a group without reference is visible).
    void begin_membership(const cos::Dict& dict);
    // Pops one entry when the stack is not empty.
    void pop() {
        if (!stack_.empty()) stack_.pop_back();
    }

    bool is_off(cos::ObjRef ref) const { return off_.contains(ref); }
    const std::unordered_set<cos::ObjRef>& off_set() const { return off_; }

private:
    bool membership_visible(const cos::Dict& ocmd) const;
    bool expression_visible(const cos::Object& ve, unsigned depth) const;
    bool group_reference_visible(const cos::Object& element) const;
    void push(bool visible) { stack_.push_back(visible && current()); }

    const cos::Document* doc_ = nullptr;
    std::unordered_set<cos::ObjRef> off_;
    std::vector<bool> stack_;
};

} // namespace quillery::graphics
