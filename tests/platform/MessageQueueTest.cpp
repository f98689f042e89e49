#include <gtest/gtest.h>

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
    return 7;
}

// The window procedure of a shell: close goes to the default processing, destroy posts quit.
platform::WindowSystem* shellWindows = nullptr;
std::intptr_t ShellProc(platform::WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    seen.push_back(Message{window, id, wParam, lParam});
    if (id == message::destroy) {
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

platform::WindowHandle MakeWindow(platform::WindowSystem& windows, platform::WindowProc procedure) {
    EXPECT_TRUE(windows.RegisterClass(ClassOf("WINCLASS1", procedure)));
    return windows.CreateWindow(Describe("winclass1"));
}

std::vector<Message> DrainQueue(platform::WindowSystem& windows) {
    std::vector<Message> taken;
    Message next;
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
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, message::create);

    EXPECT_TRUE(windows.PostMessage(window, message::keyDown, platform::key::escape, 0));
    windows.PostQuitMessage(3);
    EXPECT_TRUE(windows.PostMessage(window, message::paint, 0, 0));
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
    EXPECT_EQ(windows.DispatchMessage(Message{window + 100, message::paint, 0, 0}), 0);
}

TEST(MessageQueue, ACloseThroughDefaultProcessingDestroysTheWindowOnce) {
    seen.clear();
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    shellWindows = &windows;
    const platform::WindowHandle window = MakeWindow(windows, ShellProc);
    ASSERT_TRUE(windows.PostMessage(window, message::close, 0, 0));
    ASSERT_TRUE(windows.PostMessage(window, message::close, 0, 0));

    Message next;
    ASSERT_TRUE(windows.PeekMessage(next));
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
    EXPECT_FALSE(windows.DestroyWindow(window));
    shellWindows = nullptr;
}

TEST(MessageQueue, RefusesUnknownClassesAndDuplicateRegistration) {
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    EXPECT_EQ(windows.CreateWindow(Describe("NOPE")), 0u);
    EXPECT_TRUE(windows.RegisterClass(ClassOf("A", RecordingProc)));
    EXPECT_FALSE(windows.RegisterClass(ClassOf("a", RecordingProc)));
    EXPECT_FALSE(windows.RegisterClass(ClassOf("B", nullptr)));
    faults.Fail("CreateWindow", platform::common::FaultPlan{});
    EXPECT_EQ(windows.CreateWindow(Describe("A")), 0u);
    EXPECT_NE(windows.CreateWindow(Describe("A")), 0u);
}

TEST(MessageQueue, CountsCursorShowsAndPlacesTheClientArea) {
    platform::common::FaultInjector faults;
    platform::common::MessageQueue windows(faults);
    EXPECT_EQ(windows.ShowCursor(false), -1);
    EXPECT_EQ(windows.ShowCursor(false), -2);
    EXPECT_EQ(windows.ShowCursor(true), -1);

    ASSERT_TRUE(windows.RegisterClass(ClassOf("A", RecordingProc)));
    const platform::WindowHandle window = windows.CreateWindow(Describe("A", {30, 40, 130, 90}));
    platform::Rect client;
    platform::Point origin;
    ASSERT_TRUE(windows.GetClientRect(window, client));
    ASSERT_TRUE(windows.ClientToScreen(window, origin));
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
    platform->RequestClose();

    std::vector<Message> taken = DrainQueue(windows);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, message::close);
    EXPECT_EQ(taken[0].window, window);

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

}  // namespace
