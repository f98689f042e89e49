/*
 * Exercises the shared message queue behind the window services: class registration, window
 * creation and destruction, posting, peeking and dispatching, the cursor counter, client geometry
 * and waits for messages. Window procedures are plain functions that record every message in the
 * file-wide `seen`, so each test that reads it clears it first. Most tests drive a MessageQueue
 * built on a FaultInjector. The MemoryEvents tests go through the memory platform, where queued
 * keys and close requests fall due by the clock. The last test plugs in a backend whose wait
 * really blocks, so a post from another thread has to end it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "platform/common/MessageQueue.h"
#include "platform/memory/MemoryPlatform.h"

namespace {

using platform::Message;
namespace message = platform::message;

// What the test window procedure saw, in order. Procedures are plain function pointers, so the
// record is file-wide; each test clears it.
std::vector<Message> seen;

std::intptr_t RecordingProc(platform::WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    seen.push_back(Message{window, id, wParam, lParam});
    // Returns 7 so a test can tell that a dispatch reached this procedure, since DispatchMessage
    // hands the result back.
    return 7;
}

// The window procedure of a shell: close goes to the default processing, destroy posts quit.
platform::WindowSystem* shellWindows = nullptr;
// shellWindows must point at the queue before the window is made: CreateWindow already sends
// create here, and that message goes on to DefWindowProc.
std::intptr_t ShellProc(platform::WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    seen.push_back(Message{window, id, wParam, lParam});
    if (id == message::destroy) {
        // Posting quit on destroy is what leaves a quit in the queue once the close test's window
        // is gone.
        shellWindows->PostQuitMessage(0);
        return 0;
    }
    return shellWindows->DefWindowProc(window, id, wParam, lParam);
}

platform::WindowClass ClassOf(const char* name, platform::WindowProc procedure) {
    platform::WindowClass windowClass;
    windowClass.style = 0x2b;
    windowClass.procedure = procedure;
    windowClass.name = name;
    return windowClass;
}

platform::WindowDescription Describe(const char* className, const platform::Rect& area = {0, 0, 640, 480}) {
    platform::WindowDescription description;
    description.className = className;
    description.area = area;
    return description;
}

// Registers "TESTCLASS" but creates "testclass", so it relies on class names matching regardless
// of case. Registering twice on one queue is refused, so call it once per queue.
platform::WindowHandle MakeWindow(platform::WindowSystem& windows, platform::WindowProc procedure) {
    EXPECT_TRUE(windows.RegisterClass(ClassOf("TESTCLASS", procedure)));
    return windows.CreateWindow(Describe("testclass"));
}

std::vector<Message> DrainQueue(platform::WindowSystem& windows) {
    std::vector<Message> taken;
    Message next;
    // PeekMessage takes each message it returns off the queue, so the loop ends once the queue is
    // empty.
    while (windows.PeekMessage(next)) {
        taken.push_back(next);
    }
    return taken;
}

TEST(MessageQueue, HandsOutPostedMessagesAndQuitInTheOrderTheyWerePosted) {
    seen.clear();
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    const platform::WindowHandle window = MakeWindow(windows, RecordingProc);
    ASSERT_NE(window, 0u);
    // CreateWindow delivers create to the procedure at once, before anything is posted.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, message::create);

    EXPECT_TRUE(windows.PostMessage(window, message::keyDown, platform::key::escape, 0));
    // The quit keeps its place between the two posts instead of going to the end.
    windows.PostQuitMessage(3);
    EXPECT_TRUE(windows.PostMessage(window, message::paint, 0, 0));
    // A handle that names no window refuses the post.
    EXPECT_FALSE(windows.PostMessage(window + 100, message::paint, 0, 0));

    const std::vector<Message> taken = DrainQueue(windows);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].id, message::keyDown);
    EXPECT_EQ(taken[0].wParam, platform::key::escape);
    EXPECT_EQ(taken[1].id, message::quit);
    EXPECT_EQ(taken[1].wParam, 3u);
    EXPECT_EQ(taken[2].id, message::paint);

    EXPECT_EQ(windows.DispatchMessage(taken[0]), 7);
    EXPECT_EQ(seen.back().id, message::keyDown);
    // Dispatching to a window that does not exist returns 0.
    EXPECT_EQ(windows.DispatchMessage(Message{window + 100, message::paint, 0, 0}), 0);
}

TEST(MessageQueue, ACloseThroughDefaultProcessingDestroysTheWindowOnce) {
    seen.clear();
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    // Set before MakeWindow, because ShellProc already needs it for the create message.
    shellWindows = &windows;
    const platform::WindowHandle window = MakeWindow(windows, ShellProc);
    ASSERT_TRUE(windows.PostMessage(window, message::close, 0, 0));
    ASSERT_TRUE(windows.PostMessage(window, message::close, 0, 0));

    Message next;
    ASSERT_TRUE(windows.PeekMessage(next));
    // The first close runs ShellProc, whose DefWindowProc destroys the window; the destroy that
    // follows makes ShellProc post quit.
    windows.DispatchMessage(next);
    EXPECT_FALSE(windows.IsWindow(window));
    // The second close went with the window; only the quit is left.
    const std::vector<Message> rest = DrainQueue(windows);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].id, message::quit);
    const std::vector<std::uint32_t> expected{message::create, message::close, message::destroy};
    std::vector<std::uint32_t> ids;
    for (const Message& m : seen) {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids, expected);
    // The window is gone, so a second destroy is refused.
    EXPECT_FALSE(windows.DestroyWindow(window));
    shellWindows = nullptr;
}

TEST(MessageQueue, RefusesUnknownClassesAndDuplicateRegistration) {
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    EXPECT_EQ(windows.CreateWindow(Describe("NOPE")), 0u);
    EXPECT_TRUE(windows.RegisterClass(ClassOf("A", RecordingProc)));
    // A name differing only in case counts as a duplicate.
    EXPECT_FALSE(windows.RegisterClass(ClassOf("a", RecordingProc)));
    // A class without a procedure is refused.
    EXPECT_FALSE(windows.RegisterClass(ClassOf("B", nullptr)));
    // The default FaultPlan fails only the next CreateWindow; the one after it succeeds.
    faults.Fail("CreateWindow", platform::common::FaultPlan{});
    EXPECT_EQ(windows.CreateWindow(Describe("A")), 0u);
    EXPECT_NE(windows.CreateWindow(Describe("A")), 0u);
}

TEST(MessageQueue, CountsCursorShowsAndPlacesTheClientArea) {
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    // The counter starts at 0, each hide lowers it and each show raises it, and every call returns
    // the new count.
    EXPECT_EQ(windows.ShowCursor(false), -1);
    EXPECT_EQ(windows.ShowCursor(false), -2);
    EXPECT_EQ(windows.ShowCursor(true), -1);

    ASSERT_TRUE(windows.RegisterClass(ClassOf("A", RecordingProc)));
    const platform::WindowHandle window = windows.CreateWindow(Describe("A", {30, 40, 130, 90}));
    platform::Rect client;
    platform::Point origin;
    ASSERT_TRUE(windows.GetClientRect(window, client));
    ASSERT_TRUE(windows.ClientToScreen(window, origin));
    // The area {30, 40, 130, 90} is left, top, right, bottom: the client is 100 x 50 and starts at
    // the area's corner.
    EXPECT_EQ(client, (platform::Rect{0, 0, 100, 50}));
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);
    EXPECT_FALSE(windows.GetClientRect(window + 1, client));
}

TEST(MemoryEvents, KeysAndCloseRequestsArriveAtTheirVirtualTime) {
    seen.clear();
    auto platform = platform::memory::CreateMemoryPlatform({});
    platform->Clock().Set(0xFFFFFFF0u);
    auto& windows = platform->Services().windows;
    const platform::WindowHandle window = MakeWindow(windows, RecordingProc);
    // Due 0x20 ms after the start, across the wrap of the tick count.
    platform->PressKeyAt(0x10, platform::key::escape, 3);
    // The close request is queued at once, addressed to the window.
    platform->RequestClose();

    std::vector<Message> taken = DrainQueue(windows);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, message::close);
    EXPECT_EQ(taken[0].window, window);

    // 0xFFFFFFF0 + 0x1F wraps to 0x0F, one short of the keys' time.
    platform->Clock().Advance(0x1F);
    EXPECT_TRUE(DrainQueue(windows).empty());
    platform->Clock().Advance(1);
    taken = DrainQueue(windows);
    ASSERT_EQ(taken.size(), 3u);
    for (const Message& m : taken) {
        EXPECT_EQ(m.id, message::keyDown);
        EXPECT_EQ(m.wParam, platform::key::escape);
    }
}

TEST(MemoryEvents, AWaitEndsAtItsTimeoutOrAtTheFirstEventDueBeforeIt) {
    struct Case {
        const char* name;
        std::uint32_t start;
        std::uint32_t step;         // the clock's step per reading; the wait counts from the reading
        std::uint32_t wait;
        int keyAt;                  // -2: none; -1: a key without a time; else its virtual time
        bool posted;                // a message is already queued
        std::uint32_t expectedTime;
        bool expectedMessage;
    };
    // The deadline itself counts: a key due at 1026 ends a 26 ms wait from 1000, while one due at
    // 1040 does not arrive and the clock stops at 1026. Across the wrap, 5 is 0x15 ms after
    // 0xFFFFFFF0, inside the 0x20 wait. With a step of 1, the reading moves the clock to 1001, yet
    // the wait still ends at 1026.
    const Case cases[] = {
        {"nothing to come", 1000, 0, 26, -2, false, 1026, false},
        {"a message already queued", 1000, 0, 26, -2, true, 1000, true},
        {"a key waiting for the next look", 1000, 0, 26, -1, false, 1000, true},
        {"a key due during the wait", 1000, 0, 26, 1010, false, 1010, true},
        {"a key due just as the wait ends", 1000, 0, 26, 1026, false, 1026, true},
        {"a key due after the wait", 1000, 0, 26, 1040, false, 1026, false},
        {"across the wrap", 0xFFFFFFF0u, 0, 0x20, -2, false, 0x10, false},
        {"a key due across the wrap", 0xFFFFFFF0u, 0, 0x20, 5, false, 5, true},
        {"a reading's step counts towards the wait", 1000, 1, 26, -2, false, 1026, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto platform = platform::memory::CreateMemoryPlatform({});
        auto& windows = platform->Services().windows;
        const platform::WindowHandle window = MakeWindow(windows, RecordingProc);
        platform->Clock().Set(c.start);
        platform->Clock().SetStepPerReading(c.step);
        if (c.keyAt == -1) {
            platform->PressKey('A');
        } else if (c.keyAt >= 0) {
            platform->PressKeyAt(static_cast<std::uint32_t>(c.keyAt), 'A');
        }
        if (c.posted) {
            ASSERT_TRUE(windows.PostMessage(window, message::keyDown, 'B', 0));
        }
        // The caller works its timeout out from a reading, as the shell does.
        EXPECT_EQ(platform->Services().clock.Milliseconds(), c.start);
        EXPECT_EQ(windows.WaitForMessage(c.wait), c.expectedMessage);
        // The clock stops at the due time of the event that ended the wait, or else at the
        // timeout.
        EXPECT_EQ(platform->Clock().Peek(), c.expectedTime);
        EXPECT_EQ(DrainQueue(windows).size(), c.expectedMessage ? 1u : 0u);
    }
}

// A backend whose wait blocks until a message is posted (or a generous deadline passes).
class BlockingBackend : public platform::common::WindowBackend {
public:
    // Records the call and announces through `waiting` that the queue is about to block. It then
    // sleeps until a post sets `woken` or a message is queued; the 20 s bound only keeps a broken
    // wait from hanging the test.
    void WaitForEvents(platform::common::MessageQueue& queue, std::uint32_t milliseconds) override {
        std::unique_lock lock(mutex);
        ++waits;
        lastWait = milliseconds;
        waiting = true;
        // Wakes the poster thread, which holds its post until `waiting` is true.
        changed.notify_all();
        // A post between the queue's look and this point has already set `woken`.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return woken || queue.QueuedMessages() != 0; });
        waiting = false;
    }
    // Sets `woken` under the mutex, so a wait that has not reached its sleep yet still sees the
    // post.
    void MessagePosted() override {
        const std::lock_guard lock(mutex);
        woken = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    // waits counts calls to WaitForEvents; lastWait keeps the timeout of the latest one.
    int waits = 0;
    std::uint32_t lastWait = 0;
    bool waiting = false;
    bool woken = false;
};

TEST(MessageQueue, WaitsOnlyWithAnEmptyQueueAndAPostFromAnotherThreadEndsTheWait) {
    platform::common::FaultInjector faults;
    BlockingBackend backend;
    platform::common::MessageQueue windows(faults, &backend);
    const platform::WindowHandle window = MakeWindow(windows, RecordingProc);

    ASSERT_TRUE(windows.PostMessage(window, message::keyDown, 'A', 0));
    // A message already queued answers the wait without calling the backend, so waits stays 0.
    EXPECT_TRUE(windows.WaitForMessage(50));
    EXPECT_EQ(backend.waits, 0);
    EXPECT_EQ(DrainQueue(windows).size(), 1u);

    {
        const std::lock_guard lock(backend.mutex);
        // An earlier post may have left `woken` set; clearing it means only the poster's message
        // can end the next wait.
        backend.woken = false;
    }
    std::thread poster([&] {
        {
            std::unique_lock lock(backend.mutex);
            // Posting only once the main thread is inside WaitForEvents makes the post the thing
            // that ends a real wait.
            backend.changed.wait_for(lock, std::chrono::seconds(20), [&] { return backend.waiting; });
        }
        (void)windows.PostMessage(window, message::keyDown, 'C', 0);
    });
    EXPECT_TRUE(windows.WaitForMessage(50));
    poster.join();
    EXPECT_EQ(backend.waits, 1);
    // The timeout reaches the backend unchanged.
    EXPECT_EQ(backend.lastWait, 50u);
    const std::vector<Message> taken = DrainQueue(windows);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].wParam, static_cast<std::uintptr_t>('C'));
}

}  // namespace
