// app/PlaceholderShow.h: a stand-in show that brings up the display and presents black frames.
#pragma once
#include <string>

#include "app/Show.h"
#include "display/DisplayDevice.h"

namespace app {

// Does what the show's set-up does for the screen (display mode or window, one clip rectangle,
// hidden cursor) and presents a cleared back buffer every frame; no pictures, no music.
class PlaceholderShow final : public Show {
public:
    [[nodiscard]] bool SetUp(const ShowContext& context, std::string& failure) override;
    void RunFrame() override;
    void TearDown() override;

    const display::DisplayDevice& Display() const { return display; }

private:
    display::DisplayDevice display;
};

}  // namespace app
