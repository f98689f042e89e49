#include "app/DemoShow.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "app/ShowContent.h"
#include "engine3d/TrigTables.h"
#include "player/ResourceStream.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "platform/Geometry.h"
#include "platform/VideoDevice.h"

namespace app {
namespace {

constexpr int starCount = 300;

constexpr std::int32_t mixRate = 44100;
// Only handed to the stream's open, which always serves the resource "TRACK" of type "XM".
constexpr const char* moduleFileName = "zorb#01.xm";

// The rules the show's module asks for through its RULES resource; the design's without one.
player::RuleSet ModuleRules(const platform::Resources& resources) {
    const auto rules = resources.Find(moduleName, moduleRulesType);
    if (!rules) {
        return player::RuleSet::Design;
    }
    const std::string_view text(reinterpret_cast<const char*>(rules->data()), rules->size());
    return text == moduleRulesFt2 ? player::RuleSet::Ft2 : player::RuleSet::Design;
}

}  // namespace

DemoShow::DemoShow(audio::Streaming soundStreaming)
    : streaming(soundStreaming),
      sequencer(show::FrameParts{display, sceneLayer, logoPicture, creditPictures, starfield, scroller, scene,
                                 cubeScene, settings}) {}

bool DemoShow::SetUp(const ShowContext& context, std::string& failure) {
    platform::Services& services = context.services;
    if (display.Init(services.video, services.windows, context.window, settings.screenWidth, settings.screenHeight,
                     settings.screenBits, context.windowed ? 1 : 0) == 0) {
        failure = context.windowed ? "cannot open the display: no 640 x 480 back buffer in a window"
                                   : "cannot open the display: no full screen 640 x 480 at 16 bits per pixel";
        return false;
    }
    const platform::Rect screen{0, 0, settings.screenWidth, settings.screenHeight};
    display.SetClipRects(1, &screen);
    services.windows.ShowCursor(false);

    platform::VideoDevice& directDraw = *display.DirectDraw();
    if (sceneLayer.Create(directDraw, settings.screenWidth, settings.screenHeight, platform::caps::videoMemory) == 0) {
        failure = "cannot create the 640 x 480 layer for the cubes";
        return false;
    }
    if (logoPicture.Create(directDraw, settings.logoWidth, settings.logoHeight, platform::caps::systemMemory) == 0) {
        failure = "cannot create the surface for the logo";
        return false;
    }
    if (logoPicture.CopyFromPicture(services.graphics, services.debug, logoPictureNumber, 0, 0) == 0) {
        failure = "cannot load the logo picture (bitmap 101)";
        return false;
    }
    LoadCredits(services);
    (void)starfield.CreateStars(directDraw, starCount, settings.screenWidth, settings.screenHeight);
    (void)scroller.LoadFont(directDraw, services.graphics, services.debug, fontGrid.picture, fontGrid.cellWidth,
                            fontGrid.cellHeight, fontGrid.perRow, fontGrid.rows, settings.screenWidth);
    (void)scroller.LoadText(services.resources);
    scroller.SetWave(2.0f, 400, 44.0f, 3);
    // A file that cannot be read leaves the scene empty: the show runs without cubes.
    (void)objectFile.ReadScene(scene, services.resources, objectFileName, objectFileType);
    engine3d::BuildTrigTables();
    return !context.sound || StartMusic(services, failure);
}

bool DemoShow::StartMusic(platform::Services& services, std::string& failure) {
    if (!music.Open(mixRate, audio::WaveServices{services.wave, services.threads, services.clock}, streaming)) {
        // The device's own reason when it has one (no device at all, and which driver looked).
        const std::string reason = services.wave.Failure();
        failure = "cannot open the sound device: " +
                  (reason.empty() ? std::string("no 16-bit stereo output at 44100 frames per second") : reason) +
                  " (try --no-sound)";
        return false;
    }
    // A module that cannot be loaded leaves the show silent: there is no song, and Start refuses null.
    player::ModulePtr module =
        player::LoadModule(player::ResourceStream(services.resources), moduleFileName, nullptr);
    // The show's module by the rules it asks for (the design's for the built-in one), over and over.
    const player::SongOptions options{mixRate, ModuleRules(services.resources), 0};
    (void)music.Start(player::Song::Create(std::move(module), options));
    return true;
}

void DemoShow::LoadCredits(platform::Services& services) {
    for (std::size_t i = 0; i < creditPictures.size(); ++i) {
        display::OffscreenSurface& credit = creditPictures[i];
        if (credit.Create(*display.DirectDraw(), creditPictureTable[i].width, creditHeight,
                          platform::caps::videoMemory) != 0) {
            (void)credit.CopyFromPicture(services.graphics, services.debug, creditPictureTable[i].picture, 0, 0);
        }
    }
}

void DemoShow::RunFrame() {
    sequencer.RunFrame();
}

void DemoShow::TearDown() {
    // The song goes only after its playback, and with it the streaming thread, has stopped; the
    // device is closed after that, so the thread never works on a closed device.
    music.Close();
    creditPictures[0].ReleaseSurface();
    creditPictures[1].ReleaseSurface();
    creditPictures[3].ReleaseSurface();
    creditPictures[2].ReleaseSurface();
    logoPicture.ReleaseSurface();
    sceneLayer.ReleaseSurface();
    display.Shutdown();
}

}  // namespace app
