/*
 * Makes the video in two ffmpeg runs. Start spawns an encoder that reads raw RGB565 frames on its
 * stdin through a pipe and writes TARGET.pictures.mkv with libx264. WriteFrame pushes each frame
 * whole into that pipe. Finish closes the pipe and waits for the encoder, then runs a second
 * ffmpeg that copies those pictures and adds the sound file as AAC into TARGET. The order is
 * Start, one WriteFrame per frame, then Finish. The destructor uses pipe, child and picturePath to
 * close the pipe, stop a running ffmpeg and remove the intermediate file.
 */
#include "tools/capture/VideoEncoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/play/Interruption.h"

// Passed to posix_spawnp so that ffmpeg inherits this process's environment.
extern char** environ;

namespace capture {
namespace {

// The frame loop starts a frame every 26 ms: 1000/26 = 500/13 frames per second.
constexpr const char* frameRate = "500/13";

// `arguments` is taken by value so that data() gives writable char pointers that live until the
// spawn is done.
[[nodiscard]] bool Spawn(std::vector<std::string> arguments, int input, pid_t& child, std::string& error) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    } else {
        // Without an input pipe, stdin comes from /dev/null, so this ffmpeg run reads nothing from
        // this process's input.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    const int status = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        // posix_spawnp returns its error number instead of setting errno.
        error = "cannot start ffmpeg: " + std::string(std::strerror(status));
        child = -1;
        return false;
    }
    return true;
}

[[nodiscard]] bool Wait(pid_t& child, std::string& error) {
    int status = 0;
    bool told = false;
    // Retried only when a signal interrupts the wait. An interruption sends ffmpeg one SIGTERM,
    // and the wait then continues until it ends.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "lost track of ffmpeg: " + std::string(std::strerror(errno));
            child = -1;
            return false;
        }
        if (play::Interrupted() && !told) {
            // A SIGTERM sent to this process alone would leave ffmpeg working on a file that is
            // going to be removed: it ends too.
            (void)kill(child, SIGTERM);
            told = true;
        }
    }
    child = -1;
    // Death by a signal counts as failure, as does a nonzero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg failed (see its messages above)";
        return false;
    }
    return true;
}

void Remove(const std::string& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

bool ProgramOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // Without PATH, the two directories named here are searched.
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= test also checks the empty entry after a trailing ':'. An empty entry means ".", so
    // "a::b" searches a, ., and b.
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string directory = end > start ? directories.substr(start, end - start) : ".";
        if (access((directory + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

VideoEncoder::~VideoEncoder() {
    if (pipe >= 0) {
        close(pipe);
    }
    // child is positive only while an ffmpeg spawned here has not been waited for.
    if (child > 0) {
        // Its output is about to be removed: no need to let it encode what it was given.
        (void)kill(child, SIGTERM);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!picturePath.empty()) {
        Remove(picturePath);
    }
}

bool VideoEncoder::Start(const std::string& target, std::int32_t width, std::int32_t height, std::string& error) {
    if (!ProgramOnPath("ffmpeg")) {
        error = "--video needs ffmpeg, which is not installed (Debian package ffmpeg)";
        return false;
    }
    path = target;
    picturePath = target + ".pictures.mkv";
    int ends[2];
    if (::pipe(ends) != 0) {
        error = "cannot make a pipe to ffmpeg: " + std::string(std::strerror(errno));
        return false;
    }
    // The write end must not reach ffmpeg: if ffmpeg held its own input open, it would never see
    // end of file when EndPictures closes the pipe.
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const bool started = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pixel_format",
                                "rgb565le", "-video_size", size, "-framerate", frameRate, "-i", "pipe:0", "-c:v",
                                "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", picturePath},
                               ends[0], child, error);
    // The child has its own copy of the read end, so this one is closed whether or not the spawn
    // worked.
    close(ends[0]);
    if (!started) {
        close(ends[1]);
        picturePath.clear();
        return false;
    }
    pipe = ends[1];
    return true;
}

bool VideoEncoder::WriteFrame(std::span<const std::uint8_t> pixels, std::string& error) {
    std::size_t done = 0;
    while (done < pixels.size()) {
        // write may take only part of the bytes, so the loop resumes where it stopped.
        const ssize_t written = write(pipe, pixels.data() + done, pixels.size() - done);
        if (written < 0) {
            // An interrupted write is retried unless play::Interrupted() reports a stop, in which
            // case the frame fails.
            if (errno == EINTR && !play::Interrupted()) {
                continue;
            }
            error = "cannot send a frame to ffmpeg: " + std::string(std::strerror(errno));
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool VideoEncoder::EndPictures(std::string& error) {
    // Closing the only write end gives ffmpeg end of input, so it finishes the picture file before
    // Wait returns.
    close(pipe);
    pipe = -1;
    return Wait(child, error);
}

bool VideoEncoder::Finish(const std::string& soundPath, std::string& error) {
    bool done = EndPictures(error);
    if (done) {
        // The second run starts only if the pictures were made. "-c:v copy" keeps them as encoded
        // and only the sound is converted.
        done = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", picturePath, "-i", soundPath, "-map",
                      "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", path},
                     -1, child, error) &&
               Wait(child, error);
    }
    // The intermediate file goes whatever happened, and a failed run also removes the target.
    Remove(picturePath);
    picturePath.clear();
    if (!done) {
        Remove(path);
    }
    return done;
}

}  // namespace capture
