// tools/capture/TraceFile.h: the frame-by-frame trace of quillon-capture, which appears under its
// name only once every frame is in it.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace capture {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();  // a trace never committed is removed
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // A path to a regular file (or to nothing yet) is written beside it as PATH.part and renamed at
    // Commit; any other path (a device, a pipe) is written directly. False with `error` set when
    // it cannot be opened.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    [[nodiscard]] bool IsOpen() const { return file != nullptr; }
    // Appends `text`; a failure shows at Commit.
    void Write(std::string_view text);
    // Writes out what is buffered, closes and moves the file into place.
    [[nodiscard]] bool Commit(std::string& error);

private:
    void Discard();

    std::FILE* file = nullptr;
    bool viaTemporary = false;
    int failure = 0;  // errno of the first failed write; 0 while none
    std::string finalPath;
    std::string writtenPath;
};

}  // namespace capture
