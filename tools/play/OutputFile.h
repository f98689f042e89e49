// tools/play/OutputFile.h: where quillon-play writes: a WAV file that appears under its name only
// once complete, or raw PCM on stdout.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace play {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output never committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "-" is stdout, raw PCM without a header. A path to a regular file (or to nothing yet) is
    // written beside it as PATH.part and renamed at Commit; any other path is written directly.
    // False with `error` set when it cannot be opened.
    [[nodiscard]] bool Open(const std::string& path, std::int32_t rate, std::string& error);
    // Appends interleaved 16-bit stereo samples as little-endian bytes.
    [[nodiscard]] bool Write(std::span<const std::int16_t> samples, std::string& error);
    // Completes the WAV header with the final sizes, closes and moves the file into place.
    [[nodiscard]] bool Commit(std::string& error);

private:
    [[nodiscard]] bool WriteHeader(std::uint32_t dataBytes, std::string& error);
    void Discard();

    std::FILE* file = nullptr;
    bool raw = false;
    bool viaTemporary = false;
    std::string finalPath;
    std::string writtenPath;
    std::int32_t rate = 0;
    std::uint64_t dataBytes = 0;
    std::uint8_t buffer[8192] = {};
    char streamBuffer[1 << 16] = {};
};

}  // namespace play
