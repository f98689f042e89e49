// platform/common/FaultInjector.h: makes named platform calls fail on request, so tests reach every failure path.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/VideoDevice.h"

namespace platform::common {

// Which invocations of a call fail: skip `after` of them, then fail the next `times`
// (timesAlways: every one from then on), each with `result`.
struct FaultPlan {
    static constexpr int timesAlways = -1;

    int after = 0;
    int times = 1;
    Result result = result::failed;
};

// Consulted by every call of the software video, the graphics, the wave device and the window
// system, by the call's own name ("Flip", "Lock", "LoadImage", "Open", "CreateWindow", ...).
// Calls that report failure as false or null just fail; the result code matters for the video calls.
// Thread-safe: the wave device may be asked from the audio thread.
class FaultInjector {
public:
    // Replaces any plan for `call`.
    void Fail(std::string_view call, const FaultPlan& plan);
    void Clear(std::string_view call);
    void ClearAll();

    // Counts one invocation of `call`; the result it must fail with, or none when it runs normally.
    [[nodiscard]] std::optional<Result> Check(std::string_view call);
    // Invocations of `call` counted so far (with or without a plan).
    [[nodiscard]] int Calls(std::string_view call) const;

private:
    struct State {
        FaultPlan plan;
        bool planned = false;
        int calls = 0;
        int skipped = 0;
        int failed = 0;
    };

    mutable std::mutex mutex;
    std::map<std::string, State, std::less<>> calls;
};

}  // namespace platform::common
