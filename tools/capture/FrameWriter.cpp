/*
 * Turns a presented 16-bit RGB565 frame into a file, either as its raw pixels packed little-endian
 * or as a PNG. For the PNG, each pixel is widened to 24-bit RGB and the picture is encoded in
 * memory with stb_image_write. WriteFrame checks the frame and picks the format. Both formats end
 * in WriteWhole, which writes PATH.part and renames it, so a picture appears under its name only
 * when complete.
 */
#include "tools/capture/FrameWriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace capture {
namespace {

// RGB565 widened to 8 bits per component by repeating the top bits, so white stays 255.
void WidenPixel(std::uint16_t pixel, std::uint8_t* rgb) {
    // For example, 0x8410 splits into r5 = 16, g6 = 32 and b5 = 16, which widen to 132, 130 and
    // 132. 0xFFFF gives 31 << 3 | 31 >> 2 = 255 for each component.
    const unsigned r5 = (pixel >> 11) & 0x1Fu;
    const unsigned g6 = (pixel >> 5) & 0x3Fu;
    const unsigned b5 = pixel & 0x1Fu;
    rgb[0] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
    rgb[1] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
    rgb[2] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
}

// Writes `bytes` as PATH.part and renames it to `path` only once every byte is on disk, so a full
// disk or any other write error leaves no picture that looks complete.
[[nodiscard]] bool WriteWhole(std::span<const std::uint8_t> bytes, const std::filesystem::path& path,
                              std::string& error) {
    std::filesystem::path partial = path;
    partial += ".part";
    // "wb" truncates any .part left over from an earlier run.
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved because fclose may overwrite errno before the message is built.
    const int writeErrno = errno;
    // fclose flushes the stdio buffer, so a full disk can show up only here, and a failure here
    // counts too.
    const bool closed = std::fclose(file) == 0;
    std::error_code renamed;
    if (written && closed) {
        // The rename replaces an existing file at `path`, and only after both the write and the
        // close succeed.
        std::filesystem::rename(partial, path, renamed);
    }
    if (!written || !closed || renamed) {
        error = renamed ? renamed.message() : std::strerror(written ? errno : writeErrno);
        std::error_code ignored;
        // The partial file is removed on every failure, so no .part file stays behind.
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

[[nodiscard]] bool WriteRgb565(const platform::memory::PresentedFrame& frame, const std::filesystem::path& path,
                               std::string& error) {
    return WriteWhole(PackedRgb565(frame), path, error);
}

[[nodiscard]] bool WritePng(const platform::memory::PresentedFrame& frame, const std::filesystem::path& path,
                            std::string& error) {
    // Multiplied in size_t; a 640 x 480 frame needs 921600 bytes.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
    std::uint8_t* out = rgb.data();
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            WidenPixel(frame.Pixel(x, y), out);
            out += 3;
        }
    }
    // Encoded in memory first: the library's own file writer does not report a failed write.
    int length = 0;
    // The stride is one row of 3-byte pixels, e.g. 1920 bytes for a width of 640.
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), frame.width * 3, frame.width, frame.height, 3, &length);
    if (png == nullptr) {
        error = "cannot encode the PNG picture";
        return false;
    }
    const bool written = WriteWhole({png, static_cast<std::size_t>(length)}, path, error);
    // The encoder's buffer is freed whether or not the file was written.
    std::free(png);
    return written;
}

}  // namespace

std::vector<std::uint8_t> PackedRgb565(const platform::memory::PresentedFrame& frame) {
    std::vector<std::uint8_t> bytes;
    // Two bytes per pixel, e.g. 614400 for 640 x 480.
    bytes.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 2);
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::uint16_t pixel = frame.Pixel(x, y);
            // Low byte first: 0xF800 becomes 00 F8.
            bytes.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        }
    }
    return bytes;
}

std::string FrameFileName(long frame, FrameFormat format) {
    char name[64];
    // %06ld pads to six digits but does not cut: frame 1234567 gives frame-1234567.png.
    std::snprintf(name, sizeof name, "frame-%06ld.%s", frame, format == FrameFormat::Png ? "png" : "rgb565");
    return name;
}

bool WriteFrame(const platform::memory::PresentedFrame& frame, FrameFormat format, const std::filesystem::path& path,
                std::string& error) {
    // Rejects frames that are not 16-bit or are empty before either writer reads their pixels.
    if (frame.bitsPerPixel != 16 || frame.width <= 0 || frame.height <= 0) {
        error = "no 16-bit frame was presented";
        return false;
    }
    return format == FrameFormat::Png ? WritePng(frame, path, error) : WriteRgb565(frame, path, error);
}

}  // namespace capture
