// peer-compare: renders modules with Quillon's replay and mixer, with libopenmpt (linear
// interpolation, its default ramping) and with libxmp (linear interpolation), each in a process
// of its own, and prints per module the speed of each, the ratios, the peak memory, and how
// closely the renders agree: row onset times, short-time loudness envelopes and overall level.
// A measuring tool; never part of the show.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/Song.h"
#include "player/XmLoader.h"

namespace {

// All three renderers run at this rate, so frame counts and onset frames compare directly.
constexpr std::int32_t rate = 44100;
// 441 frames per window.
constexpr int windowFrames = rate / 100;          // 10 ms loudness windows
// 600 × 44100 = 26,460,000 frames.
constexpr std::int64_t capFrames = 600ll * rate;  // no render runs longer than 10 minutes

// `frame` is the first frame of the row; `order` is its position in the order list.
struct RowStart {
    std::int64_t frame = 0;
    int order = 0;
    int row = 0;
};

// What one renderer reports back to the parent.
struct Render {
    // Set only when a renderer runs to its end. Any failure, in the renderer or in the child
    // process, leaves it false.
    bool ok = false;
    double cpuSeconds = 0.0;  // rendering only, without loading
    std::int64_t frames = 0;
    // Added to window by window in Loudness::Flush, so it is complete only after Finish has run.
    double sumSquares = 0.0;  // over both channels, on the 16-bit scale
    std::vector<RowStart> rows;
    std::vector<float> envelope;  // RMS of each 10 ms window
    long peakKiB = 0;             // filled in by the parent
};

// Process CPU time, so waiting and other processes are not counted. Because each render runs in
// its own child, this is that renderer's time alone.
[[nodiscard]] double CpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Accumulates loudness over interleaved 16-bit stereo.
class Loudness {
public:
    explicit Loudness(Render& render) : render_(render) {}
    // Adds l² + r² to the current window and flushes it every 441 frames. Frames are added to
    // render.frames for the whole call.
    void Add(const std::int16_t* samples, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double l = samples[2 * i];
            const double r = samples[2 * i + 1];
            window_ += l * l + r * r;
            if (++inWindow_ == windowFrames) {
                Flush();
            }
        }
        render_.frames += static_cast<std::int64_t>(frames);
    }
    // Must follow the last Add. Without it, the last partial window would be missing from both the
    // envelope and sumSquares.
    void Finish() {
        if (inWindow_ > 0) {
            Flush();
        }
    }

private:
    void Flush() {
        render_.sumSquares += window_;
        // The RMS over both channels of the window's frames: if both channels sit at 1000 for 441
        // frames, sqrt(441·2·10⁶ / 882) = 1000.
        render_.envelope.push_back(static_cast<float>(std::sqrt(window_ / (2.0 * inWindow_))));
        window_ = 0.0;
        inWindow_ = 0;
    }
    Render& render_;
    double window_ = 0.0;
    int inWindow_ = 0;
};

// The rows that started in frames (after, upTo] of `song`, in order: read back from the song's
// row marks, which reach back further than one block.
void NoteRows(const player::Song& song, std::int64_t after, std::int64_t upTo, std::vector<RowStart>& rows) {
    const std::size_t first = rows.size();
    for (player::RowMark mark = song.RowAt(upTo); mark.frame > after; mark = song.RowAt(mark.frame - 1)) {
        rows.push_back({mark.frame, mark.order, mark.row});
        if (mark.frame == 0) {
            break;
        }
    }
    std::reverse(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end());
}

// Quillon: a song of the module by the design's rules, played once, block by block, with the rows
// noted from its row marks after each block.
[[nodiscard]] Render RenderQuillon(const std::vector<std::uint8_t>& bytes) {
    // When no song can be created, the render is returned with ok still false.
    Render render;
    std::unique_ptr<player::Song> song =
        player::Song::Create(player::LoadModule(bytes), player::SongOptions{rate, player::RuleSet::Design, 1});
    if (!song) {
        return render;
    }
    // Two interleaved samples per frame, for one block.
    std::vector<std::int16_t> block(2 * static_cast<std::size_t>(song->FramesPerBlock()));
    Loudness loudness(render);
    const double start = CpuNow();
    std::int64_t done = 0;
    // The cap is tested before each block, so a render can pass it by less than one block.
    while (done < capFrames) {
        const std::size_t frames = song->Render(block.data(), block.size() / 2);
        if (frames == 0) {
            break;
        }
        loudness.Add(block.data(), frames);
        // The range (done - 1, done + frames - 1] covers exactly this block's frames, so each row
        // is noted once.
        NoteRows(*song, done - 1, done + static_cast<std::int64_t>(frames) - 1, render.rows);
        done += static_cast<std::int64_t>(frames);
    }
    // The timed span includes the loudness and row bookkeeping, as it does in the other two
    // renderers.
    render.cpuSeconds = CpuNow() - start;
    loudness.Finish();
    render.ok = true;
    return render;
}

// libopenmpt: one pass in large reads for the time, one in reads of 16 frames for the rows.
[[nodiscard]] Render RenderOpenmpt(const std::vector<std::uint8_t>& bytes) {
    // Two passes on fresh modules. The timed first pass reads in 1024-frame chunks and fixes the
    // length. The untimed second pass reads in 16-frame chunks up to that length, only to place
    // the rows, so onsets are known to within 16 frames, about 0.36 ms.
    Render render;
    constexpr std::size_t chunk = 1024;
    constexpr std::size_t rowChunk = 16;
    std::vector<std::int16_t> buffer(2 * chunk);
    {
        // Collects libopenmpt's log messages so they do not reach the output.
        std::ostringstream log;
        openmpt::module module(bytes, log);
        // A filter length of 2 is libopenmpt's linear interpolation.
        module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
        Loudness loudness(render);
        const double start = CpuNow();
        while (render.frames < capFrames) {
            // Returns the number of stereo frames rendered, and 0 at the end of the song.
            const std::size_t got = module.read(rate, chunk, buffer.data());
            if (got == 0) {
                break;
            }
            loudness.Add(buffer.data(), got);
        }
        render.cpuSeconds = CpuNow() - start;
        loudness.Finish();
    }
    std::ostringstream log;
    openmpt::module module(bytes, log);
    module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    std::int64_t frames = 0;
    int lastOrder = -1;
    int lastRow = -1;
    while (frames < render.frames) {
        const std::size_t got = module.read(rate, rowChunk, buffer.data());
        if (got == 0) {
            break;
        }
        // Read after each chunk, so a row that starts inside the chunk is credited to the chunk's
        // first frame.
        const int order = module.get_current_order();
        const int row = module.get_current_row();
        if (order != lastOrder || row != lastRow) {
            // The row's first tick began somewhere in this read: its first frame is taken.
            render.rows.push_back({frames, order, row});
            lastOrder = order;
            lastRow = row;
        }
        frames += static_cast<std::int64_t>(got);
    }
    render.ok = true;
    return render;
}

// libxmp: one tick per call, so row starts are exact.
[[nodiscard]] Render RenderXmp(const std::vector<std::uint8_t>& bytes) {
    // Teardown mirrors setup: a failed load frees only the context, and a failed start also
    // releases the module.
    Render render;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
        xmp_free_context(context);
        return render;
    }
    // Format flags 0 give libxmp's default signed 16-bit stereo, the layout Loudness reads.
    if (xmp_start_player(context, rate, 0) != 0) {
        xmp_release_module(context);
        xmp_free_context(context);
        return render;
    }
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    Loudness loudness(render);
    xmp_frame_info info{};
    const double start = CpuNow();
    // Each call plays one tick, and a nonzero result ends the song.
    while (render.frames < capFrames && xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // Stops at the first loop, so one pass is rendered as with the others. The tick that loops
        // is not counted.
        if (info.loop_count > 0) {
            break;
        }
        // Tick 0 is the row's first tick. render.frames, before this tick is added, is that tick's
        // exact first frame.
        if (info.frame == 0) {
            render.rows.push_back({render.frames, info.pos, info.row});
        }
        // buffer_size is in bytes: 4 per stereo 16-bit frame.
        loudness.Add(static_cast<const std::int16_t*>(info.buffer), static_cast<std::size_t>(info.buffer_size) / 4);
    }
    render.cpuSeconds = CpuNow() - start;
    loudness.Finish();
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    render.ok = true;
    return render;
}

// Child to parent: the scalars, then the two arrays, each with its length.
void WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put <= 0) {
            return;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// Layout: four int64 (ok, frames, row count, window count), two doubles (CPU time, sum of
// squares), then the raw RowStart and float arrays. Raw struct bytes work because parent and child
// are the same program after fork. peakKiB is not sent.
void SendRender(int fd, const Render& render) {
    const std::int64_t head[4] = {render.ok ? 1 : 0, render.frames, static_cast<std::int64_t>(render.rows.size()),
                                  static_cast<std::int64_t>(render.envelope.size())};
    WriteAll(fd, head, sizeof head);
    const double values[2] = {render.cpuSeconds, render.sumSquares};
    WriteAll(fd, values, sizeof values);
    WriteAll(fd, render.rows.data(), render.rows.size() * sizeof(RowStart));
    WriteAll(fd, render.envelope.data(), render.envelope.size() * sizeof(float));
}

// The message must have exactly the length its counts imply, or a default Render with ok false
// comes back. For 10 rows and 100 windows that is 48 + 10·sizeof(RowStart) + 400 bytes.
[[nodiscard]] Render ReceiveRender(const std::string& bytes) {
    Render render;
    std::int64_t head[4] = {};
    double values[2] = {};
    if (bytes.size() < sizeof head + sizeof values) {
        return render;
    }
    std::memcpy(head, bytes.data(), sizeof head);
    std::memcpy(values, bytes.data() + sizeof head, sizeof values);
    const std::size_t rowBytes = static_cast<std::size_t>(head[2]) * sizeof(RowStart);
    const std::size_t envelopeBytes = static_cast<std::size_t>(head[3]) * sizeof(float);
    if (bytes.size() != sizeof head + sizeof values + rowBytes + envelopeBytes) {
        return render;
    }
    render.ok = head[0] == 1;
    render.frames = head[1];
    render.cpuSeconds = values[0];
    render.sumSquares = values[1];
    render.rows.resize(static_cast<std::size_t>(head[2]));
    render.envelope.resize(static_cast<std::size_t>(head[3]));
    std::memcpy(render.rows.data(), bytes.data() + sizeof head + sizeof values, rowBytes);
    std::memcpy(render.envelope.data(), bytes.data() + sizeof head + sizeof values + rowBytes, envelopeBytes);
    return render;
}

enum class Renderer { Quillon, Openmpt, Xmp };

// Renders in a child process, so that the peak memory of each renderer is its own.
[[nodiscard]] Render RenderInChild(Renderer renderer, const std::vector<std::uint8_t>& bytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    // Output buffered so far is written once, by the parent, and not carried in the child's copy
    // of the buffers.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const Render render = renderer == Renderer::Quillon   ? RenderQuillon(bytes)
                              : renderer == Renderer::Openmpt ? RenderOpenmpt(bytes)
                                                              : RenderXmp(bytes);
        SendRender(pipeEnds[1], render);
        close(pipeEnds[1]);
        // _exit skips exit handlers and stdio flushing in the child.
        _exit(0);
    }
    // The parent closes its write end so that the read sees end of file once the child closes its
    // own.
    close(pipeEnds[1]);
    std::string received;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        received.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // If fork failed, no writer remains and the read loop has already ended; the failure is caught
    // here. A child that dies from a signal also yields a render with ok false.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
        return {};
    }
    Render render = ReceiveRender(received);
    // ru_maxrss is in KiB on Linux and covers this child alone.
    render.peakKiB = usage.ru_maxrss;
    return render;
}

struct Onsets {
    std::size_t matched = 0;  // rows in the same order in both renders, from the first on
    std::size_t compared = 0;  // the smaller row count
    double meanMs = 0.0;
    double maxMs = 0.0;
    std::string firstDifference;  // where the row sequences part, if they do
};

// Walks both row lists index by index over the shorter length. At the first index where order or
// row differ, it records the place and stops. Each matched row adds its absolute time gap, so
// frames 44100 and 44144 give 44/44100 s ≈ 1.00 ms. The mean is taken over matched rows only, and
// is 0 when none match.
[[nodiscard]] Onsets CompareOnsets(const std::vector<RowStart>& ours, const std::vector<RowStart>& theirs) {
    Onsets result;
    result.compared = std::min(ours.size(), theirs.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < result.compared; ++i) {
        if (ours[i].order != theirs[i].order || ours[i].row != theirs[i].row) {
            char text[128];
            // Order/row for each side, with the time taken from Quillon's frame.
            std::snprintf(text, sizeof text, "row %zu: %d/%d vs %d/%d at %.2f s", i, ours[i].order, ours[i].row,
                          theirs[i].order, theirs[i].row, static_cast<double>(ours[i].frame) / rate);
            result.firstDifference = text;
            break;
        }
        const double ms = 1000.0 * std::fabs(static_cast<double>(ours[i].frame - theirs[i].frame)) / rate;
        sum += ms;
        result.maxMs = std::max(result.maxMs, ms);
        ++result.matched;
    }
    result.meanMs = result.matched > 0 ? sum / static_cast<double>(result.matched) : 0.0;
    return result;
}

// Pearson correlation over the common length of two envelopes.
[[nodiscard]] double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
    // Renders of different length are compared over the shorter. Fewer than two windows, or a
    // constant envelope with zero variance, gives 0.
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 2) {
        return 0.0;
    }
    double meanA = 0.0;
    double meanB = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - meanA;
        const double db = b[i] - meanB;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

[[nodiscard]] double LevelDb(const Render& render) {
    // Mean square per sample, two per frame, against full scale 32768²: every sample at 16384
    // gives 10·log10(0.25) ≈ -6.0 dB. Silence or no frames reads as -200.
    const double meanSquare = render.frames > 0 ? render.sumSquares / (2.0 * static_cast<double>(render.frames)) : 0.0;
    return meanSquare > 0.0 ? 10.0 * std::log10(meanSquare / (32768.0 * 32768.0)) : -200.0;
}

[[nodiscard]] double Realtime(const Render& render) {
    // Seconds of sound per second of CPU: 60 s rendered in 0.5 s of CPU gives 120.
    return render.cpuSeconds > 0.0 ? static_cast<double>(render.frames) / rate / render.cpuSeconds : 0.0;
}

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: peer-compare [--repeat=N] MODULE.xm...\n"
                 "Renders each module with Quillon, libopenmpt (linear) and libxmp (linear), each in its own\n"
                 "process, and prints speed (x realtime, CPU time of rendering), peak memory, row onset\n"
                 "differences, 10 ms loudness envelope correlation and level difference against Quillon.\n"
                 "--repeat=N renders each N times and keeps each renderer's fastest time (default 1).\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    int repeat = 1;
    // --help anywhere ends the run at once. Any other argument starting with "-" is an option, so
    // no path may start with "-".
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (argument.rfind("--repeat=", 0) == 0) {
            // Text after the 9 characters of "--repeat=". A non-number reads as 0 and is refused.
            repeat = std::atoi(argument.c_str() + 9);
            if (repeat < 1 || repeat > 100) {
                std::fprintf(stderr, "peer-compare: --repeat takes 1 to 100\n");
                return 2;
            }
            continue;
        }
        if (argument.rfind("-", 0) == 0) {
            std::fprintf(stderr, "peer-compare: unknown option %s\n", argument.c_str());
            PrintUsage(stderr);
            return 2;
        }
        paths.push_back(argument);
    }
    if (paths.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    // A Markdown table on stdout, one row per module. Diagnostics go to stderr so the table stays
    // clean.
    std::printf("| module | seconds | x-rt Quillon | x-rt libopenmpt | x-rt libxmp | Q/mpt | Q/xmp | peak KiB Q / mpt / xmp "
                "| rows matched (mpt, xmp) | onset mean/max ms vs mpt | vs xmp | envelope corr mpt, xmp | level dB mpt-Q, xmp-Q |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as empty and is reported the same way.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const char* slash = std::strrchr(path.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : path.c_str();
        if (bytes.empty()) {
            std::fprintf(stderr, "peer-compare: %s: cannot read the file\n", path.c_str());
            ++failures;
            continue;
        }
        Render renders[3];
        const Renderer order[3] = {Renderer::Quillon, Renderer::Openmpt, Renderer::Xmp};
        // Each pass runs the three renderers in turn, each in a fresh child. The first pass's
        // result is kept, and a later one replaces it only if it is ok and used less CPU.
        for (int pass = 0; pass < repeat; ++pass) {
            for (int k = 0; k < 3; ++k) {
                Render render = RenderInChild(order[k], bytes);
                if (pass == 0 || (render.ok && render.cpuSeconds < renders[k].cpuSeconds)) {
                    renders[k] = std::move(render);
                }
            }
        }
        // All three must succeed. Otherwise the module is skipped and counted as a failure.
        if (!renders[0].ok || !renders[1].ok || !renders[2].ok) {
            std::fprintf(stderr, "peer-compare: %s: a renderer refused the module (Quillon %s, libopenmpt %s, libxmp %s)\n",
                         path.c_str(), renders[0].ok ? "ok" : "failed", renders[1].ok ? "ok" : "failed",
                         renders[2].ok ? "ok" : "failed");
            ++failures;
            continue;
        }
        const Onsets mpt = CompareOnsets(renders[0].rows, renders[1].rows);
        const Onsets xmp = CompareOnsets(renders[0].rows, renders[2].rows);
        // Q/mpt and Q/xmp above 1 mean Quillon ran faster. Seconds come from Quillon's length, and
        // level columns are the other renderer minus Quillon.
        std::printf("| %s | %.1f | %.0f | %.0f | %.0f | %.2f | %.2f | %ld / %ld / %ld | %zu/%zu, %zu/%zu | %.2f/%.2f | "
                    "%.2f/%.2f | %.3f, %.3f | %+.1f, %+.1f |\n",
                    name, static_cast<double>(renders[0].frames) / rate, Realtime(renders[0]), Realtime(renders[1]),
                    Realtime(renders[2]), Realtime(renders[0]) / Realtime(renders[1]),
                    Realtime(renders[0]) / Realtime(renders[2]), renders[0].peakKiB, renders[1].peakKiB,
                    renders[2].peakKiB, mpt.matched, mpt.compared, xmp.matched, xmp.compared, mpt.meanMs, mpt.maxMs,
                    xmp.meanMs, xmp.maxMs, Correlation(renders[0].envelope, renders[1].envelope),
                    Correlation(renders[0].envelope, renders[2].envelope), LevelDb(renders[1]) - LevelDb(renders[0]),
                    LevelDb(renders[2]) - LevelDb(renders[0]));
        if (!mpt.firstDifference.empty()) {
            std::fprintf(stderr, "peer-compare: %s: rows part from libopenmpt's at %s\n", name,
                         mpt.firstDifference.c_str());
        }
        if (!xmp.firstDifference.empty()) {
            std::fprintf(stderr, "peer-compare: %s: rows part from libxmp's at %s\n", name, xmp.firstDifference.c_str());
        }
        // Each module's row appears as soon as it is done, and nothing is left buffered before the
        // next fork.
        std::fflush(stdout);
    }
    // Status 1 if any module could not be read or was refused.
    return failures == 0 ? 0 : 1;
}
