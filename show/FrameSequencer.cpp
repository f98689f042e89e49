#include "show/FrameSequencer.h"

#include <cstdint>

#include "engine3d/Renderer.h"

namespace show {
namespace {

// The credit lines in the order they glide across: picture slot, width and row on screen.
struct CreditLine {
    int width;
    int y;
    SequencerState next;
};

constexpr std::array<CreditLine, 4> creditLines = {{
    {306, 338, SequencerState::Credit2},
    {204, 380, SequencerState::Credit3},
    {130, 360, SequencerState::Credit4},
    {190, 350, SequencerState::ScrollerRun},
}};

constexpr int creditHeight = 20;
constexpr float slideEntrySpeed = 6.0f;
constexpr float logoAcceleration = 0.1f;
constexpr float creditAcceleration = 0.05f;   // once the line's centre is at or left of the screen centre
constexpr float creditDeceleration = 0.033f;  // while it is right of it
constexpr std::int32_t flyInStep = 50;        // depth units per frame

}  // namespace

FrameSequencer::FrameSequencer(const FrameParts& newParts)
    : parts(newParts), slidePos(static_cast<float>(newParts.settings.screenWidth + 1)) {}

int FrameSequencer::RunFrame() {
    parts.display.Clear(0);
    parts.sceneLayer.Clear(0);
    parts.starfield.Update();
    switch (state) {
        case SequencerState::LogoSlideIn: RunLogoSlideIn(); break;
        case SequencerState::CubeFlyIn: RunCubeFlyIn(); break;
        case SequencerState::ScrollerRun: RunScrollerRun(); break;
        case SequencerState::Credit1: RunCredit(0); break;
        case SequencerState::Credit2: RunCredit(1); break;
        case SequencerState::Credit3: RunCredit(2); break;
        case SequencerState::Credit4: RunCredit(3); break;
    }
    parts.display.Present();
    return 1;
}

void FrameSequencer::RunLogoSlideIn() {
    const engine3d::DemoSettings& settings = parts.settings;
    parts.starfield.Draw(parts.display, 0, 0, settings.screenWidth, settings.screenHeight, 0, 0);
    parts.logoPicture.BlitTo(parts.display, static_cast<int>(slidePos), 0, settings.logoWidth, settings.logoHeight,
                             0, 0);
    slideSpeed = slideSpeed + logoAcceleration;
    slidePos = slidePos - slideSpeed;
    if (slidePos <= 0.0f) {
        // slidePos keeps its last value, slightly below 0; from now on the logo is drawn at x = 0.
        state = SequencerState::CubeFlyIn;
        slideSpeed = 0.0f;
    }
}

void FrameSequencer::RunCubeFlyIn() {
    DrawSceneBlock();
    parts.settings.cubeDepth += flyInStep;
    if (parts.settings.cubeDepth == 0) {
        state = SequencerState::ScrollerRun;
    }
}

void FrameSequencer::RunScrollerRun() {
    DrawSceneBlock();
    parts.scroller.Draw(parts.display);
    if (parts.scroller.IsDone() != 0) {
        state = SequencerState::Credit1;
        StartSlide();
        parts.scroller.Restart();
    }
}

void FrameSequencer::RunCredit(int index) {
    const CreditLine& line = creditLines[static_cast<std::size_t>(index)];
    DrawSceneBlock();
    parts.creditPictures[static_cast<std::size_t>(index)].BlitTo(parts.display, static_cast<int>(slidePos), line.y,
                                                                  line.width, creditHeight, 0, 0);
    // Brake until the line's centre reaches the screen centre, then speed up until it has left.
    if (slidePos + static_cast<float>(line.width / 2) <= static_cast<float>(parts.settings.screenWidth / 2)) {
        slideSpeed = slideSpeed + creditAcceleration;
    } else {
        slideSpeed = slideSpeed - creditDeceleration;
    }
    slidePos = slidePos - slideSpeed;
    if (slidePos < static_cast<float>(-line.width)) {
        state = line.next;
        StartSlide();
    }
}

void FrameSequencer::DrawSceneBlock() {
    const engine3d::DemoSettings& settings = parts.settings;
    parts.cubeScene.Animate(parts.scene, settings);
    std::uint8_t* layerPixels = parts.sceneLayer.Lock();
    parts.starfield.Draw(parts.display, 0, 0, settings.screenWidth, settings.screenHeight, 0, 0);
    // Without the layer's memory (lost, or never made) the cubes are left out of this frame.
    if (layerPixels != nullptr) {
        engine3d::DrawScene(parts.scene, reinterpret_cast<std::uint16_t*>(layerPixels), parts.sceneLayer.Pitch() / 2,
                            settings.screenHeight);
        parts.sceneLayer.Unlock();
    }
    parts.sceneLayer.BlitTo(parts.display, 0, 0, settings.screenWidth, settings.screenHeight, 0, 0);
    parts.logoPicture.BlitTo(parts.display, 0, 0, settings.logoWidth, settings.logoHeight, 0, 0);
}

void FrameSequencer::StartSlide() {
    slideSpeed = slideEntrySpeed;
    slidePos = static_cast<float>(parts.settings.logoWidth);
}

}  // namespace show
