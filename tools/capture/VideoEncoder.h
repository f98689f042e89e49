// tools/capture/VideoEncoder.h: frames piped to ffmpeg as raw RGB565 at the show's pace
// (1000/26 frames per second), then muxed with the captured sound into one video file.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace capture {

// True when an executable named `program` is on the PATH.
[[nodiscard]] bool ProgramOnPath(const std::string& program);

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();  // an unfinished encoding is stopped and its files removed
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg encoding `width` x `height` RGB565 frames into a picture-only file beside
    // `path`. False with `error` set when ffmpeg is missing or cannot be started.
    [[nodiscard]] bool Start(const std::string& path, std::int32_t width, std::int32_t height, std::string& error);
    // One frame, width x height little-endian RGB565 pixels, rows top to bottom.
    [[nodiscard]] bool WriteFrame(std::span<const std::uint8_t> pixels, std::string& error);
    // Ends the picture stream and muxes it with the 44100 Hz WAV at `soundPath` into the path given
    // to Start. The intermediate picture file is removed either way.
    [[nodiscard]] bool Finish(const std::string& soundPath, std::string& error);

private:
    [[nodiscard]] bool EndPictures(std::string& error);

    std::string path;
    std::string picturePath;
    int pipe = -1;     // write end of ffmpeg's stdin
    pid_t child = -1;  // the running picture encoder
};

}  // namespace capture
