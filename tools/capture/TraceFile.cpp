/*
 * Writes the trace through a stdio stream and records the first write error instead of reporting
 * it at once. Commit flushes and closes the stream, reports that error, and for a regular or
 * absent target renames PATH.part into place. Discard, which the destructor calls, closes a stream
 * still open and removes a .part file, so a trace never committed leaves nothing behind.
 */
#include "tools/capture/TraceFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace capture {

TraceFile::~TraceFile() { Discard(); }

void TraceFile::Discard() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    // A path written directly, such as a device or a pipe, is never removed. After a successful
    // Commit, writtenPath is empty, so nothing is removed.
    if (viaTemporary && !writtenPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
    writtenPath.clear();
}

bool TraceFile::Open(const std::string& path, std::string& error) {
    finalPath = path;
    std::error_code status;
    const std::filesystem::file_status target = std::filesystem::status(path, status);
    // If the status cannot be read, the target counts as absent and is written through PATH.part.
    viaTemporary = !std::filesystem::exists(target) || std::filesystem::is_regular_file(target);
    writtenPath = viaTemporary ? path + ".part" : path;
    file = std::fopen(writtenPath.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write the trace file " + writtenPath + ": " + std::strerror(errno);
        viaTemporary = false;  // nothing of ours to remove
        writtenPath.clear();
        return false;
    }
    return true;
}

void TraceFile::Write(std::string_view text) {
    // After the first failure, later text is dropped so that `failure` keeps the first errno. EIO
    // stands in when fwrite set no errno.
    if (file != nullptr && failure == 0 && std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        failure = errno != 0 ? errno : EIO;
    }
}

bool TraceFile::Commit(std::string& error) {
    if (file == nullptr) {
        error = "the trace file is not open";
        return false;
    }
    if (failure == 0 && std::fflush(file) != 0) {
        failure = errno != 0 ? errno : EIO;
    }
    // fclose runs even after a failure so the stream is released. Its error is kept only if none
    // came before.
    if (std::fclose(file) != 0 && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    file = nullptr;
    if (failure != 0) {
        error = "cannot write the trace file " + writtenPath + ": " + std::strerror(failure);
        return false;
    }
    if (viaTemporary) {
        std::error_code renamed;
        std::filesystem::rename(writtenPath, finalPath, renamed);
        // writtenPath and viaTemporary stay set here, so the destructor removes the .part file.
        if (renamed) {
            error = "cannot move " + writtenPath + " to " + finalPath + ": " + renamed.message();
            return false;
        }
        viaTemporary = false;
    }
    writtenPath.clear();
    return true;
}

}  // namespace capture
