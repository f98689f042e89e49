// SDL wave device: plays the caller's ring through SDL's callback; no device choice, no volume.
#include "platform/sdl2/SdlWaveDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sdl2/LibraryChatter.h"
#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {
namespace {

void AudioCallback(void* userdata, Uint8* stream, int length) {
    static_cast<SdlWaveDevice*>(userdata)->Fill(stream, static_cast<std::size_t>(std::max(length, 0)));
}

std::string Quoted(const char* text) {
    return '"' + std::string(text != nullptr ? text : "") + '"';
}

// SDL's audio subsystem did not start: none of its drivers found a sound system to talk to.
std::string NoAudioDriver() {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if (named != nullptr && named[0] != '\0') {
        return "no sound device: the audio driver " + Quoted(named) + " named by SDL_AUDIODRIVER did not start: " +
               sdl.GetError();
    }
    return std::string("no sound device: none of SDL's audio drivers found a sound system: ") + sdl.GetError();
}

// The driver started but the default device did not open. SDL's own error says why; whether the
// driver knows of any output device tells "there is none" from "it would not open".
std::string NoDevice() {
    const std::string reason = sdl.GetError();
    const std::string driver = Quoted(sdl.GetCurrentAudioDriver());
    if (sdl.GetNumAudioDevices(0) == 0) {
        return "no sound device found by the audio driver " + driver + ": " + reason;
    }
    return "the audio driver " + driver + " could not open the default sound device: " + reason;
}

}  // namespace

SdlWaveDevice::~SdlWaveDevice() {
    Close();
}

bool SdlWaveDevice::Open(const WaveFormat& format) {
    failure.clear();
    if (device != 0 || format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2 ||
        format.framesPerSecond <= 0) {
        return false;
    }
    if (!LoadSdl(failure)) {
        return false;
    }
    // The audio drivers and the libraries under them tell stderr about every device they look for.
    const QuietStderr quiet;
    if (sdl.WasInit(SDL_INIT_AUDIO) == 0) {
        if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = NoAudioDriver();
            return false;
        }
        startedAudio = true;
    }
    SilenceAlsa();
    SDL_AudioSpec wanted{};
    wanted.freq = format.framesPerSecond;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = 1024;  // about 23 ms at 44100 frames per second
    wanted.callback = AudioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts whatever the hardware wants from exactly this format, so a
    // refusal is about the device, not the format.
    device = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        failure = NoDevice();
        if (startedAudio) {
            sdl.QuitSubSystem(SDL_INIT_AUDIO);
            startedAudio = false;
        }
        return false;
    }
    frameBytes = static_cast<std::size_t>(format.channels) * 2;
    return true;
}

bool SdlWaveDevice::PlayLooping(std::span<const std::uint8_t> newRing) {
    if (device == 0 || newRing.size() < frameBytes) {
        return false;
    }
    sdl.LockAudioDevice(device);
    // Whole frames only, so the loop never splits a frame between its end and its start.
    ring = newRing.first(newRing.size() - newRing.size() % frameBytes);
    cursor = 0;
    playedBytes.store(0);
    sdl.UnlockAudioDevice(device);
    sdl.PauseAudioDevice(device, 0);
    return true;
}

std::uint64_t SdlWaveDevice::PlayedBytes() {
    // A read-modify-write, not a load: it also releases what the caller wrote into the ring before
    // asking, and the audio thread's next count acquires it before it copies those bytes.
    return playedBytes.fetch_add(0, std::memory_order_acq_rel);
}

void SdlWaveDevice::Reset() {
    if (device == 0) {
        return;
    }
    sdl.PauseAudioDevice(device, 1);
    sdl.LockAudioDevice(device);
    ring = {};
    cursor = 0;
    sdl.UnlockAudioDevice(device);
}

void SdlWaveDevice::Close() {
    if (device == 0) {
        return;
    }
    // Closing waits for a running callback to return; the ring is not touched afterwards.
    sdl.CloseAudioDevice(device);
    device = 0;
    ring = {};
    cursor = 0;
    if (startedAudio) {
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        startedAudio = false;
    }
}

void SdlWaveDevice::Fill(std::uint8_t* out, std::size_t count) noexcept {
    if (ring.empty()) {
        std::memset(out, 0, count);
        return;
    }
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min(count - done, ring.size() - cursor);
        std::memcpy(out + done, ring.data() + cursor, chunk);
        done += chunk;
        cursor += chunk;
        if (cursor == ring.size()) {
            cursor = 0;
        }
    }
    // Releases the copies just made: whoever sees the new count may overwrite those bytes. Acquires
    // the ring writes the caller published through PlayedBytes.
    playedBytes.fetch_add(count, std::memory_order_acq_rel);
}

}  // namespace platform::sdl2
