// platform/memory/MemoryPlatform.h: the in-memory backend for tests and offline tools: virtual time, frames kept in memory, no window, no sound.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/common/FaultInjector.h"
#include "platform/common/MessageQueue.h"
#include "platform/common/Presenter.h"
#include "platform/common/SoftVideo.h"

namespace platform::memory {

// Memory clock: time moves only when told. Sleep moves it by the time asked instead of waiting.
class VirtualClock : public Clock {
public:
    std::uint32_t Milliseconds() const override;
    void Sleep(std::uint32_t milliseconds) override;

    void Advance(std::uint32_t milliseconds);  // wraps at 2^32 like the real tick count
    void Set(std::uint32_t milliseconds);
    // Every Milliseconds reading moves the time on by `step` afterwards (0: off), so a loop that
    // polls the clock makes progress. Lets a busy-polling loop be tested without threads.
    void SetStepPerReading(std::uint32_t step);
    // The time now, without the step a reading takes.
    [[nodiscard]] std::uint32_t Peek() const { return now.load(); }
    // The time as its user last learnt it: the latest reading's value (before its step), or the
    // time the latest Set, Advance, Sleep or MoveForwardTo left. A wait of n milliseconds worked out
    // from a reading ends at LastReading() + n: the step that reading added is part of the wait.
    [[nodiscard]] std::uint32_t LastReading() const { return lastReading.load(); }
    // Moves the time on to `time`; leaves it alone when `time` is not after now (across the wrap).
    void MoveForwardTo(std::uint32_t time);

private:
    mutable std::atomic<std::uint32_t> now{0};
    mutable std::atomic<std::uint32_t> lastReading{0};
    std::atomic<std::uint32_t> stepPerReading{0};
};

// Memory wave device: no sound; the play position moves only when a test consumes frames.
class MemoryWaveDevice : public WaveDevice {
public:
    explicit MemoryWaveDevice(common::FaultInjector& faults);

    bool Open(const WaveFormat& format) override;
    bool PlayLooping(std::span<const std::uint8_t> ring) override;
    std::uint64_t PlayedBytes() override;
    void Reset() override;
    void Close() override;

    // Plays `frames` frames of the ring (nothing when not playing). Any thread.
    void Consume(std::uint64_t frames);
    void SetOpenFails(bool fails);
    [[nodiscard]] bool IsOpen() const;
    [[nodiscard]] bool IsPlaying() const;
    [[nodiscard]] WaveFormat Format() const;
    // The ring being played; empty when not playing. Read it only while the player is not writing.
    [[nodiscard]] std::span<const std::uint8_t> Ring() const;

private:
    common::FaultInjector& faults;
    mutable std::mutex mutex;
    WaveFormat format;
    std::span<const std::uint8_t> ring;
    std::atomic<std::uint64_t> playedBytes{0};
    bool open = false;
    bool openFails = false;
};

// A copy of one presented frame.
struct PresentedFrame {
    WindowHandle window = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;  // bytes per row in `pixels`, padding included
    std::int32_t bitsPerPixel = 16;
    std::vector<std::uint8_t> pixels;

    // The RGB565 word (or palette index at 8 bits) at (x, y); 0 outside the frame.
    [[nodiscard]] std::uint16_t Pixel(std::int32_t x, std::int32_t y) const;
    // FNV-1a over the size and the visible bytes of every row (padding left out), so equal pictures
    // hash equal and pictures of another size or depth do not.
    [[nodiscard]] std::uint64_t Hash() const;
};

// Memory presenter: keeps the last frame and counts them; the display can be taken away.
class MemoryPresenter : public common::Presenter {
public:
    Result ChangeDisplay(const common::DisplayState& state) override;
    Result Present(const common::Frame& frame) override;

    [[nodiscard]] int FrameCount() const { return frameCount; }
    [[nodiscard]] const PresentedFrame& LastFrame() const { return lastFrame; }
    [[nodiscard]] const common::DisplayState& Display() const { return display; }
    // While set, Present refuses with result::surfaceLost (another program holds the display).
    void SetDisplayTaken(bool taken) { displayTaken = taken; }
    // Makes the next ChangeDisplay calls fail with `result` (result::ok: succeed again).
    void SetChangeDisplayResult(Result result) { changeResult = result; }

private:
    PresentedFrame lastFrame;
    common::DisplayState display;
    int frameCount = 0;
    bool displayTaken = false;
    Result changeResult = result::ok;
};

// Memory debug output: keeps every line.
class MemoryDebug : public Debug {
public:
    void Output(std::string_view text) override;
    [[nodiscard]] std::vector<std::string> Lines() const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Memory threads: real threads; the priority is left alone.
class MemoryThreads : public Threads {
public:
    explicit MemoryThreads(common::FaultInjector& faults);
    std::unique_ptr<Thread> Start(std::function<void()> body) override;
    void RaiseCurrentPriority() override {}

private:
    common::FaultInjector& faults;
};

class MemoryEvents;

// Owns every service of the backend and offers the controls tests need.
class MemoryPlatform {
public:
    MemoryPlatform(std::span<const ResourceEntry> resources, const common::VideoConfig& config);
    ~MemoryPlatform();
    MemoryPlatform(const MemoryPlatform&) = delete;
    MemoryPlatform& operator=(const MemoryPlatform&) = delete;

    platform::Services& Services() { return *services; }

    VirtualClock& Clock() { return clock; }
    common::FaultInjector& Faults() { return faults; }
    common::MessageQueue& Windows() { return windows; }
    common::SoftVideo& Video() { return video; }
    MemoryWaveDevice& Wave() { return wave; }
    MemoryPresenter& Presenter() { return presenter; }

    // Events reach the queue at the next PeekMessage or WaitForMessage at or after their time `at`
    // (default: the next one). A WaitForMessage with nothing queued moves the virtual clock on to the
    // end of its wait or to the earliest such event due before that, whichever comes first, as a
    // real wait would be woken. Keys go to the main window as keyDown messages, one per repeat, as
    // auto-repeat sends them; a close request is message::close to the main window.
    void PressKey(std::uintptr_t key, int repeats = 1);
    void PressKeyAt(std::uint32_t at, std::uintptr_t key, int repeats = 1);
    void PressEscape(int repeats = 1) { PressKey(key::escape, repeats); }
    void RequestClose();
    void RequestCloseAt(std::uint32_t at);

    [[nodiscard]] int FrameCount() const { return presenter.FrameCount(); }
    [[nodiscard]] const PresentedFrame& LastFrame() const { return presenter.LastFrame(); }
    [[nodiscard]] std::uint64_t LastFrameHash() const { return presenter.LastFrame().Hash(); }
    [[nodiscard]] std::vector<std::string> DebugLines() const { return debug.Lines(); }
    [[nodiscard]] const common::DisplayState& Display() const { return video.Display(); }
    [[nodiscard]] int CursorCount() const { return windows.CursorCount(); }
    void LoseSurfaces() { video.LoseSurfaces(); }
    void SetRowPadding(std::int32_t bytes) { video.SetRowPadding(bytes); }

private:
    VirtualClock clock;
    common::FaultInjector faults;
    std::unique_ptr<MemoryEvents> events;
    common::MessageQueue windows;
    MemoryPresenter presenter;
    common::SoftVideo video;
    std::unique_ptr<platform::Resources> resources;
    std::unique_ptr<platform::Graphics> graphics;
    MemoryWaveDevice wave;
    MemoryThreads threads;
    MemoryDebug debug;
    std::unique_ptr<platform::Services> services;
};

// `resources` must outlive the platform (the embedded table lives for the whole process).
[[nodiscard]] std::unique_ptr<MemoryPlatform> CreateMemoryPlatform(std::span<const ResourceEntry> resources,
                                                                   const common::VideoConfig& config = {});

}  // namespace platform::memory
