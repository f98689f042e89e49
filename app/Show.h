// app/Show.h: what the shell runs inside its window: set-up, frames and tear-down.
#pragma once
#include <string>

#include "platform/Services.h"
#include "platform/Window.h"

namespace app {

struct ShowContext {
    platform::Services& services;
    platform::WindowHandle window = 0;  // the main window, which the display takes over
    bool windowed = false;              // the display's windowed variant in a normal window
    bool sound = true;                  // false: the show runs silent and never opens the sound device
};

// The shell calls SetUp once, RunFrame only after SetUp succeeded, and TearDown exactly once.
class Show {
public:
    virtual ~Show() = default;
    // False when the show cannot run; `failure` then says what failed, as one line for the user
    // without the program name, e.g. "cannot open the display: no 640 x 480 mode".
    [[nodiscard]] virtual bool SetUp(const ShowContext& context, std::string& failure) = 0;
    // Draws and presents one frame, on the window thread.
    virtual void RunFrame() = 0;
    // Gives back whatever SetUp made, also after SetUp failed half way.
    virtual void TearDown() = 0;
};

}  // namespace app
