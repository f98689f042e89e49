// app/DemoShow.h: the show's objects and settings, and the set-up and tear-down that bring it up and down.
#pragma once
#include <array>
#include <string>

#include "app/Show.h"
#include "audio/WaveOutput.h"
#include "display/DisplayDevice.h"
#include "display/OffscreenSurface.h"
#include "engine3d/CubeScene.h"
#include "engine3d/DemoSettings.h"
#include "engine3d/ObjectFile.h"
#include "engine3d/Scene3D.h"
#include "player/Song.h"
#include "show/FrameSequencer.h"
#include "show/SineScroller.h"
#include "show/Starfield.h"

namespace app {

// The objects are members in the order they are made, so they are destroyed in the reverse order.
// Only the display, the 3D layer and the logo are essential; any other element that cannot be made
// is left out of the show. The music is started last in SetUp and stopped first in TearDown; a
// sound device that cannot be opened fails the set-up, a module that cannot be loaded leaves the
// show silent. Window thread only.
class DemoShow : public Show {
public:
    // `streaming`: Manual for offline capture, which moves the wave device and refills the ring
    // itself; the streaming thread otherwise.
    explicit DemoShow(audio::Streaming streaming = audio::Streaming::Thread);

    [[nodiscard]] bool SetUp(const ShowContext& context, std::string& failure) override;
    void RunFrame() override;
    void TearDown() override;

    const show::FrameSequencer& Sequencer() const { return sequencer; }
    const show::SineScroller& Scroller() const { return scroller; }
    const engine3d::DemoSettings& Settings() const { return settings; }
    const engine3d::Scene3D& Scene() const { return scene; }
    const display::DisplayDevice& Display() const { return display; }
    // The song the music start plays; null before it, without sound, after a failed load, and
    // after TearDown.
    const player::Song* CurrentSong() const { return music.PlayingSong(); }
    // The show's wave output: offline capture and the tests refill its ring by hand.
    audio::WaveOutput& Music() { return music; }
    const audio::WaveOutput& Music() const { return music; }

private:
    // The pictures in the order they are loaded; a missing one leaves its credit line out.
    void LoadCredits(platform::Services& services);
    // Opens the sound device, loads the show's module and plays it by the rules its resources name
    // (app/ShowContent.h); false only when the device cannot be opened.
    [[nodiscard]] bool StartMusic(platform::Services& services, std::string& failure);

    audio::Streaming streaming;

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
    audio::WaveOutput music;  // owns the song from the music start until TearDown stops it
};

}  // namespace app
