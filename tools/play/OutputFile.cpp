/*
 * Writes interleaved 16-bit stereo PCM either raw to stdout or as a WAV file. Open must come
 * first: it writes a header whose data size is 0, Write appends samples and adds to dataBytes, and
 * Commit seeks back, writes the header again with the final size, closes the file and renames any
 * PATH.part over its target. When Commit has not succeeded, the destructor's Discard closes the
 * file and deletes the temporary.
 */
#include "tools/play/OutputFile.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace play {
namespace {

constexpr std::uint32_t headerBytes = 44;
// The RIFF size field counts bytes after its own 8; data beyond this would not fit it.
constexpr std::uint64_t maximumDataBytes = 0xFFFFFFFFull - (headerBytes - 8);

void PutU16Le(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Low half first, so 0x12345678 goes out as the bytes 78 56 34 12.
void PutU32Le(std::uint8_t* out, std::uint32_t value) {
    PutU16Le(out, value & 0xFFFF);
    PutU16Le(out + 2, value >> 16);
}

[[nodiscard]] std::string SystemReason() { return std::strerror(errno); }

}  // namespace

OutputFile::~OutputFile() { Discard(); }

// stdout is never closed here, and only a file of our own .part name is deleted; a path written
// directly is left as it is.
void OutputFile::Discard() {
    if (file != nullptr && file != stdout) {
        std::fclose(file);
    }
    file = nullptr;
    if (viaTemporary && !writtenPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
    writtenPath.clear();
}

bool OutputFile::Open(const std::string& path, std::int32_t frameRate, std::string& error) {
    rate = frameRate;
    finalPath = path;
    if (path == "-") {
        raw = true;
        file = stdout;
        return true;
    }
    std::error_code status;
    const std::filesystem::file_status target = std::filesystem::status(path, status);
    viaTemporary = !std::filesystem::exists(target) || std::filesystem::is_regular_file(target);
    // For "song.wav" the data goes to "song.wav.part" until Commit.
    writtenPath = viaTemporary ? path + ".part" : path;
    file = std::fopen(writtenPath.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + writtenPath + ": " + SystemReason();
        viaTemporary = false;  // nothing of ours to remove
        writtenPath.clear();
        return false;
    }
    // Whole blocks go out in few system calls.
    std::setvbuf(file, streamBuffer, _IOFBF, sizeof(streamBuffer));
    // The data size of 0 is a placeholder that Commit overwrites.
    return WriteHeader(0, error);
}

bool OutputFile::WriteHeader(std::uint32_t dataSize, std::string& error) {
    std::uint8_t header[headerBytes] = {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 1000 data bytes give 1036.
    PutU32Le(header + 4, dataSize + headerBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32Le(header + 16, 16);  // PCM format block
    PutU16Le(header + 20, 1);   // PCM
    PutU16Le(header + 22, 2);   // channels
    PutU32Le(header + 24, static_cast<std::uint32_t>(rate));
    // At 44100 Hz this is 176400, four bytes per stereo frame.
    PutU32Le(header + 28, static_cast<std::uint32_t>(rate) * 4);  // bytes per second
    PutU16Le(header + 32, 4);                                     // bytes per frame
    PutU16Le(header + 34, 16);                                    // bits per sample
    std::memcpy(header + 36, "data", 4);
    PutU32Le(header + 40, dataSize);
    if (std::fwrite(header, 1, headerBytes, file) != headerBytes) {
        error = "cannot write " + writtenPath + ": " + SystemReason();
        return false;
    }
    return true;
}

bool OutputFile::Write(std::span<const std::int16_t> samples, std::string& error) {
    // Each pass takes at most 4096 samples, the number that fits the 8192-byte buffer.
    const std::size_t perChunk = sizeof(buffer) / 2;
    for (std::size_t start = 0; start < samples.size(); start += perChunk) {
        const std::size_t count = samples.size() - start < perChunk ? samples.size() - start : perChunk;
        // Samples are already little-endian on a little-endian machine: written as they are.
        const void* bytes = samples.data() + start;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = 0; i < count; ++i) {
                PutU16Le(buffer + 2 * i, static_cast<std::uint16_t>(samples[start + i]));
            }
            bytes = buffer;
        }
        if (std::fwrite(bytes, 1, 2 * count, file) != 2 * count) {
            error = "cannot write " + (raw ? std::string("to stdout") : writtenPath) + ": " + SystemReason();
            return false;
        }
        dataBytes += 2 * count;
    }
    // The limit is checked after the whole span has gone out; raw output has no header to
    // overflow.
    if (!raw && dataBytes > maximumDataBytes) {
        error = "the output is too long for a WAV file";
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (raw) {
        if (std::fflush(stdout) != 0) {
            error = "cannot write to stdout: " + SystemReason();
            return false;
        }
        return true;
    }
    // The cast keeps every byte because Write already refused data past maximumDataBytes. A failed
    // fseek sets no error text, hence the fallback below.
    if (std::fseek(file, 0, SEEK_SET) != 0 || !WriteHeader(static_cast<std::uint32_t>(dataBytes), error)) {
        if (error.empty()) {
            error = "cannot complete " + writtenPath + ": " + SystemReason();
        }
        return false;
    }
    const int closed = std::fclose(file);
    // Cleared at once so that Discard does not close the stream a second time, even when fclose
    // failed.
    file = nullptr;
    if (closed != 0) {
        error = "cannot write " + writtenPath + ": " + SystemReason();
        return false;
    }
    if (viaTemporary) {
        std::error_code renamed;
        std::filesystem::rename(writtenPath, finalPath, renamed);
        if (renamed) {
            error = "cannot move " + writtenPath + " to " + finalPath + ": " + renamed.message();
            return false;
        }
        // With viaTemporary false and writtenPath empty, the destructor's Discard leaves the
        // finished file in place.
        viaTemporary = false;
    }
    writtenPath.clear();
    return true;
}

}  // namespace play
