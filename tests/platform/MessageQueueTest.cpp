#include "platform/common/MessageQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memory/MemoryPlatform.h"

namespace platform {
namespace {

struct Received {
    WindowHandle window;
    std::uint32_t id;
};

// Window procedures are plain functions, so what they receive is kept here; each test clears it.
std::vector<Received> received;
WindowSystem* procedureWindows = nullptr;

std::intptr_t RecordingProcedure(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    received.push_back(Received{window, id});
    return procedureWindows->DefWindowProc(window, id, wParam, lParam);
}

// As the shell's procedure: Esc posts destroy, destroy posts quit.
std::intptr_t ShellLikeProcedure(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    received.push_back(Received{window, id});
    if (id == message::destroy) {
        procedureWindows->PostQuitMessage(0);
        return 0;
    }
    if (id == message::keyDown && wParam == key::escape) {
        (void)procedureWindows->PostMessage(window, message::destroy, 0, 0);
    }
    return procedureWindows->DefWindowProc(window, id, wParam, lParam);
}

class MessageQueueTest : public testing::Test {
protected:
    void SetUp() override {
        received.clear();
        procedureWindows = &windows;
    }
    void TearDown() override { procedureWindows = nullptr; }

    WindowHandle MakeWindow(WindowProc procedure, const Rect& area = Rect{0, 0, 640, 480}) {
        WindowClass windowClass;
        windowClass.procedure = procedure;
        windowClass.name = "WINCLASS1";
        (void)windows.RegisterClass(windowClass);
        WindowDescription description;
        description.className = "WINCLASS1";
        description.title = "test";
        description.style = windowStyle::popup | windowStyle::visible;
        description.area = area;
        return windows.CreateWindow(description);
    }

    // Ids taken off the queue until it is empty.
    std::vector<std::uint32_t> Drain() {
        std::vector<std::uint32_t> ids;
        Message taken;
        while (windows.PeekMessage(taken)) {
            ids.push_back(taken.id);
        }
        return ids;
    }

    std::unique_ptr<memory::MemoryPlatform> platform = memory::CreateMemoryPlatform({});
    common::MessageQueue& windows = platform->Windows();
};

TEST_F(MessageQueueTest, CreateSendsCreateAndPostedMessagesComeOutInOrderWithTheQuitInPlace) {
    const WindowHandle window = MakeWindow(RecordingProcedure);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, message::create);

    Message none;
    EXPECT_FALSE(windows.PeekMessage(none));
    EXPECT_TRUE(windows.PostMessage(window, message::paint, 0, 0));
    EXPECT_TRUE(windows.PostMessage(window, message::keyDown, key::space, 0));
    windows.PostQuitMessage(7);
    EXPECT_TRUE(windows.PostMessage(window, message::keyUp, key::space, 0));

    Message taken;
    ASSERT_TRUE(windows.PeekMessage(taken));
    EXPECT_EQ(taken.id, message::paint);
    ASSERT_TRUE(windows.PeekMessage(taken));
    EXPECT_EQ(taken.id, message::keyDown);
    EXPECT_EQ(taken.wParam, key::space);
    ASSERT_TRUE(windows.PeekMessage(taken));
    EXPECT_EQ(taken.id, message::quit);
    EXPECT_EQ(taken.wParam, 7u);
    ASSERT_TRUE(windows.PeekMessage(taken));
    EXPECT_EQ(taken.id, message::keyUp);
    EXPECT_FALSE(windows.PeekMessage(taken));
}

TEST_F(MessageQueueTest, DefaultProcessingOfCloseDestroysTheWindow) {
    const WindowHandle window = MakeWindow(RecordingProcedure);
    ASSERT_NE(window, 0u);
    received.clear();

    EXPECT_TRUE(windows.PostMessage(window, message::close, 0, 0));
    Message taken;
    ASSERT_TRUE(windows.PeekMessage(taken));
    windows.DispatchMessage(taken);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].id, message::close);
    EXPECT_EQ(received[1].id, message::destroy);
    EXPECT_FALSE(windows.IsWindow(window));
    EXPECT_EQ(windows.MainWindow(), 0u);
    EXPECT_FALSE(windows.DestroyWindow(window));
    EXPECT_FALSE(windows.PostMessage(window, message::paint, 0, 0));
    EXPECT_EQ(windows.DispatchMessage(Message{window, message::paint, 0, 0}), 0);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(MessageQueueTest, HeldEscapePostsADestroyAndAQuitForEveryRepeat) {
    const WindowHandle window = MakeWindow(ShellLikeProcedure);
    ASSERT_NE(window, 0u);
    platform->PressEscape(3);

    int quits = 0;
    int destroys = 0;
    Message taken;
    while (windows.PeekMessage(taken)) {
        if (taken.id == message::quit) {
            ++quits;
            continue;
        }
        destroys += taken.id == message::destroy ? 1 : 0;
        windows.TranslateMessage(taken);
        windows.DispatchMessage(taken);
    }
    EXPECT_EQ(destroys, 3);
    EXPECT_EQ(quits, 3);
    EXPECT_TRUE(windows.IsWindow(window));
}

TEST_F(MessageQueueTest, ClassesAndWindowsAreRefusedWhenTheyCannotWork) {
    WindowClass good;
    good.procedure = RecordingProcedure;
    good.name = "WINCLASS1";
    WindowClass noProcedure = good;
    noProcedure.procedure = nullptr;
    noProcedure.name = "OTHER";
    WindowClass noName = good;
    noName.name.clear();
    WindowClass sameNameOtherCase = good;
    sameNameOtherCase.name = "winclass1";

    EXPECT_TRUE(windows.RegisterClass(good));
    EXPECT_FALSE(windows.RegisterClass(noProcedure));
    EXPECT_FALSE(windows.RegisterClass(noName));
    EXPECT_FALSE(windows.RegisterClass(sameNameOtherCase));

    WindowDescription description;
    description.className = "NOSUCHCLASS";
    description.area = Rect{0, 0, 640, 480};
    EXPECT_EQ(windows.CreateWindow(description), 0u);
    EXPECT_TRUE(received.empty());

    platform->Faults().Fail("CreateWindow", {.times = 1});
    description.className = "winClass1";
    EXPECT_EQ(windows.CreateWindow(description), 0u);
    EXPECT_NE(windows.CreateWindow(description), 0u);
}

TEST_F(MessageQueueTest, TheCursorCounterCountsShowsAndHides) {
    struct Step {
        bool show;
        int expected;
    };
    const Step steps[] = {{false, -1}, {false, -2}, {true, -1}, {true, 0}, {true, 1}};
    for (const Step& step : steps) {
        EXPECT_EQ(windows.ShowCursor(step.show), step.expected);
    }
    EXPECT_EQ(platform->CursorCount(), 1);
}

TEST_F(MessageQueueTest, TheClientAreaIsReportedInClientAndScreenCoordinates) {
    const WindowHandle window = MakeWindow(RecordingProcedure, Rect{100, 50, 740, 530});
    ASSERT_NE(window, 0u);
    Rect client;
    ASSERT_TRUE(windows.GetClientRect(window, client));
    EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
    Point point{10, 20};
    ASSERT_TRUE(windows.ClientToScreen(window, point));
    EXPECT_EQ(point.x, 110);
    EXPECT_EQ(point.y, 70);
    EXPECT_FALSE(windows.GetClientRect(window + 1, client));
}

TEST_F(MessageQueueTest, TimedEventsArriveOnceTheClockReachesThemAcrossTheWrap) {
    const WindowHandle window = MakeWindow(RecordingProcedure);
    ASSERT_NE(window, 0u);
    memory::VirtualClock& clock = platform->Clock();
    clock.Set(0xFFFFFFF0u);
    platform->RequestCloseAt(0x10);
    platform->PressKeyAt(0xFFFFFFF8u, key::escape, 2);

    EXPECT_TRUE(Drain().empty());
    clock.Advance(8);
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{message::keyDown, message::keyDown}));
    clock.Advance(0x1F);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(1);
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{message::close}));
}

}  // namespace
}  // namespace platform
