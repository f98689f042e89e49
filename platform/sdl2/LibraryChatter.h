// platform/sdl2/LibraryChatter.h: keeps what SDL and the libraries under it print on stderr (ALSA,
// the X and sound server clients) off the terminal, so that a failure reaches the user as the
// program's own one line. QUILLON_DEBUG (any value) lets everything through.
#pragma once

namespace platform::sdl2 {

// True when QUILLON_DEBUG is set: the libraries' own output is wanted.
[[nodiscard]] bool LibraryChatterWanted();

// While it lives, the process's stderr (file descriptor 2) goes to /dev/null, unless
// LibraryChatterWanted. For the short calls in which SDL brings up a driver or a device: another
// thread writing to stderr meanwhile would be silenced too. Does nothing when stderr cannot be
// duplicated.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int savedStderr = -1;  // the real stderr while it is replaced; -1 when nothing was replaced
};

// When ALSA's library is in the process (SDL loads it for its ALSA driver), gives it an error
// handler that drops its messages, also those of later calls on SDL's audio thread (an underrun,
// a device that goes away). Unless LibraryChatterWanted. Loads nothing that is not loaded yet.
void SilenceAlsa();

}  // namespace platform::sdl2
