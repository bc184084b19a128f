#include "graphics/budgets.hpp"

#include <algorithm>

namespace quillery::graphics {

namespace {
thread_local ThreadBudgets budgets;
}

ThreadBudgets& thread_budgets() {
    return budgets;
}

void reset_thread_budgets() {
    budgets = ThreadBudgets{};
}

void charge_content(std::uint64_t bytes) {
    budgets.content_left -= std::min(budgets.content_left, bytes);
}

void refund_content(std::uint64_t bytes) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(budgets.content_left, bytes, &sum)) sum = content_budget;
    budgets.content_left = std::min(sum, content_budget);
}

} // namespace quillery::graphics
