// platform/web/PageCalls.h: the page's JavaScript functions the backend calls (pages/library.js).
#pragma once
#include <cstdint>

extern "C" {
// Puts `width` x `height` RGBA pixels (4 bytes each, rows top to bottom) on the page's canvas.
void quillon_page_put_picture(const std::uint8_t* rgba, std::int32_t width, std::int32_t height);
// Hands `frames` interleaved 16-bit stereo frames to the audio worklet, which copies them.
void quillon_page_send_sound(const std::int16_t* samples, std::int32_t frames);
// Drops whatever the worklet still has queued and zeroes its played count.
void quillon_page_stop_sound();
// Frames the worklet has played since the last stop.
double quillon_page_played_frames();
// One line for the browser's console.
void quillon_page_log(const char* text, std::int32_t length);
}
