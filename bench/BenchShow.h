// bench/BenchShow.h: the whole show on the memory backend, ready to run frames, for the benchmarks.
#pragma once
#include <memory>
#include <string>

#include "app/DemoShow.h"
#include "platform/memory/MemoryPlatform.h"

namespace bench {

// The memory backend, the show's window and the show; SetUp is left to the caller.
struct BenchShow {
    // `streaming` chooses how the music is refilled when the set-up starts it.
    explicit BenchShow(audio::Streaming streaming = audio::Streaming::Thread);
    ~BenchShow();
    BenchShow(const BenchShow&) = delete;
    BenchShow& operator=(const BenchShow&) = delete;

    // The show's set-up, with its music or silent; false (and `failure` says why) when it cannot run.
    [[nodiscard]] bool SetUp(bool sound);
    // One frame, app::framePeriod ms of virtual time after the previous one.
    void Frame();

    std::unique_ptr<platform::memory::MemoryPlatform> platform;
    platform::WindowHandle window = 0;
    app::DemoShow show;
    std::string failure;
    bool setUp = false;
};

}  // namespace bench
