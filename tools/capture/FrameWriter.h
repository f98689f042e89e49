// tools/capture/FrameWriter.h: presented frames written as PNG or raw RGB565 files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory/MemoryPlatform.h"
#include "tools/capture/CaptureOptions.h"

namespace capture {

// "frame-000001.png" for frame 1; six digits at least.
[[nodiscard]] std::string FrameFileName(long frame, FrameFormat format);

// The frame's RGB565 pixels, little-endian, rows top to bottom, without row padding.
[[nodiscard]] std::vector<std::uint8_t> PackedRgb565(const platform::memory::PresentedFrame& frame);

// Writes `frame` (16 bits per pixel) to `path`; false with `error` set when the file cannot be written.
[[nodiscard]] bool WriteFrame(const platform::memory::PresentedFrame& frame, FrameFormat format,
                              const std::filesystem::path& path, std::string& error);

}  // namespace capture
