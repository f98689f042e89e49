// app/DemoShow.h: the show's objects and settings, and the set-up and tear-down that bring it up and down.
#pragma once
#include <array>
#include <string>

#include "app/Show.h"
#include "display/DisplayDevice.h"
#include "display/OffscreenSurface.h"
#include "engine3d/CubeScene.h"
#include "engine3d/DemoSettings.h"
#include "engine3d/ObjectFile.h"
#include "engine3d/Scene3D.h"
#include "show/FrameSequencer.h"
#include "show/SineScroller.h"
#include "show/Starfield.h"

namespace app {

// The objects are members in the order they are made, so they are destroyed in the reverse order.
// Only the display, the 3D layer and the logo are essential; any other element that cannot be made
// is left out of the show. Window thread only.
class DemoShow : public Show {
public:
    DemoShow();

    [[nodiscard]] bool SetUp(const ShowContext& context, std::string& failure) override;
    void RunFrame() override;
    void TearDown() override;

    const show::FrameSequencer& Sequencer() const { return sequencer; }
    const show::SineScroller& Scroller() const { return scroller; }
    const engine3d::DemoSettings& Settings() const { return settings; }
    const engine3d::Scene3D& Scene() const { return scene; }
    const display::DisplayDevice& Display() const { return display; }

private:
    // The pictures in the order they are loaded; a missing one leaves its credit line out.
    void LoadCredits(platform::Services& services);

    engine3d::DemoSettings settings;
    display::DisplayDevice display;
    display::OffscreenSurface sceneLayer;
    display::OffscreenSurface logoPicture;
    std::array<display::OffscreenSurface, 4> creditPictures;
    show::Starfield starfield;
    engine3d::Scene3D scene;
    show::SineScroller scroller;
    engine3d::ObjectFile objectFile;
    engine3d::CubeScene cubeScene;
    show::FrameSequencer sequencer;
};

}  // namespace app
