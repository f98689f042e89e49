// winmm wave output: the device loops the ring itself; the play position is polled, never signalled.
#include "platform/win32/Win32WaveDevice.h"

namespace platform::win32 {

Win32WaveDevice::~Win32WaveDevice() {
    Close();
}

bool Win32WaveDevice::Open(const WaveFormat& format) {
    Close();
    if (format.channels < 1 || format.bitsPerSample != 16 || format.framesPerSecond <= 0) {
        return false;
    }
    WAVEFORMATEX wanted{};
    wanted.wFormatTag = WAVE_FORMAT_PCM;
    wanted.nChannels = static_cast<WORD>(format.channels);
    wanted.nSamplesPerSec = static_cast<DWORD>(format.framesPerSecond);
    wanted.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    // Only 16-bit PCM passes the check above. For stereo, 2 * 16 / 8 gives 4 bytes per frame, and
    // at 44100 frames per second that is 176400 bytes per second.
    wanted.nBlockAlign = static_cast<WORD>(format.channels * format.bitsPerSample / 8);
    wanted.nAvgBytesPerSec = wanted.nSamplesPerSec * wanted.nBlockAlign;
    wanted.cbSize = 0;
    HWAVEOUT opened = nullptr;
    if (waveOutOpen(&opened, WAVE_MAPPER, &wanted, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        return false;
    }
    device = opened;
    // Kept so that PlayedBytes can turn a position given in samples into bytes.
    blockAlign = wanted.nBlockAlign;
    played.Reset();
    return true;
}

bool Win32WaveDevice::PlayLooping(std::span<const std::uint8_t> ring) {
    if (device == nullptr || ring.empty()) {
        return false;
    }
    // Stops playback and unprepares any earlier header, so the single header member can be filled
    // again.
    Reset();
    header = WAVEHDR{};
    // The device only reads the ring; the header type is shared with recording, hence not const.
    header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(ring.data()));
    header.dwBufferLength = static_cast<DWORD>(ring.size());
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFFu;
    if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR) {
        return false;
    }
    // Set before the write, so that Reset unprepares the header even if the write fails.
    headerPrepared = true;
    // The device position starts again from zero after the reset, so the counter starts again too.
    played.Reset();
    return waveOutWrite(device, &header, sizeof header) == MMSYSERR_NOERROR;
}

std::uint64_t Win32WaveDevice::PlayedBytes() {
    if (device == nullptr) {
        return 0;
    }
    MMTIME position{};
    position.wType = TIME_BYTES;
    if (waveOutGetPosition(device, &position, sizeof position) != MMSYSERR_NOERROR) {
        return played.Total();
    }
    // A device may answer in another unit than asked; samples are frames here.
    const std::uint32_t bytes = position.wType == TIME_SAMPLES ? position.u.sample * blockAlign : position.u.cb;
    return played.Update(bytes);
}

void Win32WaveDevice::Reset() {
    if (device == nullptr) {
        return;
    }
    // waveOutReset stops playback and hands the header back, so the unprepare that follows can
    // succeed.
    waveOutReset(device);
    if (headerPrepared) {
        waveOutUnprepareHeader(device, &header, sizeof header);
        headerPrepared = false;
    }
    played.Reset();
}

void Win32WaveDevice::Close() {
    if (device == nullptr) {
        return;
    }
    // Reset runs first, so that no prepared header is left queued when the device closes.
    Reset();
    waveOutClose(device);
    device = nullptr;
}

}  // namespace platform::win32
