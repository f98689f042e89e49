// tools/play/LiveSession.h: one module played live through a wave device by a player of the C
// library: the device loops a ring of 2 s that is kept filled almost a whole ring ahead of what it
// plays, and pause, resume and seek act at once, since the device lets go of the ring and takes it
// again, started where playback stands. Runs on one thread; it never waits.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/WaveDevice.h"
#include "quillon/player.h"

namespace play {

// Where the sound the device plays at this moment stands.
struct HeardPosition {
    int order = 0;
    int row = 0;
    // The song's time, in frames from its start; after a seek counted from the time the order
    // position first plays in one pass of the song.
    std::int64_t songFrame = 0;
    // Frames played since Begin; time paused and frames dropped by a seek are not counted.
    std::int64_t playedFrames = 0;
};

class LiveSession {
public:
    // `device` must be open for 16-bit stereo at `rate` and outlive the session.
    LiveSession(platform::WaveDevice& device, std::int32_t rate);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Plays `player` (kept, not owned, until End or the next Begin) from order position
    // `startOrder` (0: from where it stands), for at most `frameLimit` frames (-1: until the song
    // ends), each sample scaled by `gain` (16.16, see Gain.h). False when the order position is
    // outside the song, memory runs out or the device refuses the ring.
    [[nodiscard]] bool Begin(quillon_player* player, int startOrder, std::int64_t frameLimit, std::int32_t gain);

    // Renders into the part of the ring the device has played since the last call. Call it at
    // least every few hundred milliseconds while playing.
    void Pump();

    // Pause: the device stops and lets go of the ring (no sound, no work). Resume: what was
    // rendered and not yet played plays first. False when the device refuses the ring again.
    [[nodiscard]] bool SetPaused(bool paused);
    [[nodiscard]] bool Paused() const noexcept { return paused; }

    // Goes on from order position heard + `delta`, at once (also while paused). False, changing
    // nothing, when that position is outside the song or the device refuses the ring.
    [[nodiscard]] bool Seek(int delta);

    // The device has played the last frame of the song, or of the frame limit.
    [[nodiscard]] bool Ended();
    [[nodiscard]] HeardPosition Heard();

    // Stops the device and lets go of the player. Harmless when nothing plays.
    void End();

private:
    // A stretch of the timeline rendered in one piece, and the song's place in it.
    struct Mark {
        std::int64_t start = 0;  // timeline frame of the stretch's first frame
        int order = 0;           // position at its first frame, to a block's precision
        int row = 0;
        std::int64_t songFrame = 0;  // the song's time at `start`
    };

    [[nodiscard]] std::int64_t Played();
    // Hands the ring to the device again with timeline frame `heldPlayed` at its start: the frames
    // rendered after it when `keep`, else none (they are rendered anew).
    [[nodiscard]] bool Restart(bool keep);
    void Fill(std::int64_t target);
    void FillStretch(std::int64_t index, std::int64_t frames);
    void AddMark(const Mark& mark);
    void DropMarksFrom(std::int64_t frame);

    platform::WaveDevice& device;
    std::int64_t blockFrames = 0;
    std::int64_t ringFrames = 0;
    std::unique_ptr<std::int16_t[]> ring;
    std::deque<Mark> marks;  // in timeline order, from the one the device plays in

    quillon_player* player = nullptr;
    std::int32_t gain = 0;
    std::int64_t frameLimit = -1;
    // The timeline counts the frames of this song that reach the device, from 0 at Begin.
    std::int64_t ringStart = 0;   // timeline frame at ring index 0 since the last PlayLooping
    std::int64_t written = 0;     // timeline frames rendered into the ring
    std::int64_t heldPlayed = 0;  // timeline frame where the device stopped (paused, or before a restart)
    std::int64_t endAt = -1;      // timeline frame where the song or the frame limit ended; -1 not yet
    std::int64_t songFrame = 0;   // the song's time at `written`
    bool placeMarked = false;     // the next stretch starts where a mark made by Begin or Seek says
    bool playing = false;         // the device has the ring
    bool paused = false;
};

}  // namespace play
