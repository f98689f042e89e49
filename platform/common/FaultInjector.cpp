/*
 * Keeps a failure plan and counters for each call name under one mutex. Fail arms a plan and
 * resets its progress, Check is asked by each faked call and decides from the counters whether
 * this invocation fails, and Clear and ClearAll disarm plans but keep the invocation counts.
 */
#include "platform/common/FaultInjector.h"

namespace platform::common {

void FaultInjector::Fail(std::string_view call, const FaultPlan& plan) {
    const std::lock_guard lock(mutex);
    State& state = calls[std::string(call)];
    state.plan = plan;
    state.planned = true;
    state.skipped = 0;
    state.failed = 0;
}

void FaultInjector::Clear(std::string_view call) {
    const std::lock_guard lock(mutex);
    if (const auto found = calls.find(call); found != calls.end()) {
        found->second.planned = false;
    }
}

void FaultInjector::ClearAll() {
    const std::lock_guard lock(mutex);
    for (auto& [name, state] : calls) {
        state.planned = false;
    }
}

std::optional<Result> FaultInjector::Check(std::string_view call) {
    const std::lock_guard lock(mutex);
    auto found = calls.find(call);
    if (found == calls.end()) {
        // Unplanned calls get a record too, so Calls can report how often they ran.
        found = calls.emplace(std::string(call), State{}).first;
    }
    State& state = found->second;
    ++state.calls;
    if (!state.planned) {
        return std::nullopt;
    }
    // Example: after 2, times 1 lets the first two invocations through, fails the third, and runs
    // normally from the fourth on.
    if (state.skipped < state.plan.after) {
        ++state.skipped;
        return std::nullopt;
    }
    if (state.plan.times != FaultPlan::timesAlways && state.failed >= state.plan.times) {
        return std::nullopt;
    }
    ++state.failed;
    return state.plan.result;
}

int FaultInjector::Calls(std::string_view call) const {
    const std::lock_guard lock(mutex);
    const auto found = calls.find(call);
    return found == calls.end() ? 0 : found->second.calls;
}

}  // namespace platform::common
