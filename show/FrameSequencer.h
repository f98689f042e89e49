// show/FrameSequencer.h: the director of the show: one complete picture per RunFrame, a small state machine.
#pragma once
#include <array>
#include <cstdint>

#include "display/DisplayDevice.h"
#include "display/OffscreenSurface.h"
#include "engine3d/CubeScene.h"
#include "engine3d/DemoSettings.h"
#include "engine3d/Scene3D.h"
#include "show/SineScroller.h"
#include "show/Starfield.h"

namespace show {

// 3, 4 and 5 are not used; the numbers are what a trace of the show prints.
enum class SequencerState : std::int32_t {
    LogoSlideIn = 0,
    CubeFlyIn = 1,
    ScrollerRun = 2,
    Credit1 = 6,
    Credit2 = 7,
    Credit3 = 8,
    Credit4 = 9,
};

// Everything a frame draws with; all of it belongs to the show and outlives the sequencer.
struct FrameParts {
    display::DisplayDevice& display;
    display::OffscreenSurface& sceneLayer;
    display::OffscreenSurface& logoPicture;
    std::array<display::OffscreenSurface, 4>& creditPictures;  // pictures 106, 103, 104, 105
    Starfield& starfield;
    SineScroller& scroller;
    engine3d::Scene3D& scene;
    engine3d::CubeScene& cubeScene;
    engine3d::DemoSettings& settings;  // cubeDepth advances during the fly-in
};

// Every speed and duration is counted in frames: a slower machine shows the same show more slowly.
// Window thread only.
class FrameSequencer {
public:
    explicit FrameSequencer(const FrameParts& parts);

    // Clears, draws the effects of the current state, presents, and moves to the next state when
    // the current one has run its course. Always 1.
    int RunFrame();

    SequencerState State() const { return state; }
    // Where the sliding picture (the logo, or a credit line) is drawn, in pixels; truncated toward zero.
    float SlidePos() const { return slidePos; }
    // Pixels by which SlidePos decreases per frame.
    float SlideSpeed() const { return slideSpeed; }

private:
    void RunLogoSlideIn();
    void RunCubeFlyIn();
    void RunScrollerRun();
    void RunCredit(int index);
    // Stars, the cubes rendered into the scene layer, the layer and the logo, back to front.
    void DrawSceneBlock();
    // The sliding picture enters again from the right edge at 6 pixels per frame.
    void StartSlide();

    FrameParts parts;
    SequencerState state = SequencerState::LogoSlideIn;
    float slidePos;  // set from the screen width: the logo starts just beyond the right edge
    float slideSpeed = 0.0f;
};

}  // namespace show
