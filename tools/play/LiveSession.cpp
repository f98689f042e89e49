#include "tools/play/LiveSession.h"

#include <algorithm>
#include <new>
#include <span>

#include "tools/play/Gain.h"

namespace play {
namespace {

// As the show's wave output: blocks of 20 ms (rounded up to 4 frames), 100 of them in the ring.
constexpr std::int64_t blockMilliseconds = 20;
constexpr std::int64_t ringBlocks = 100;
constexpr std::int64_t frameBytes = 4;  // 16-bit stereo
// Marks kept at most: one per block of the ring and one per piece where the ring's end cuts a
// block, with room for seeks; Pump drops those played.
constexpr std::size_t maximumMarks = 4 * ringBlocks;

}  // namespace

LiveSession::LiveSession(platform::WaveDevice& waveDevice, std::int32_t frameRate)
    : device(waveDevice),
      blockFrames((frameRate * blockMilliseconds / 1000 + 3) & ~std::int64_t{3}),
      ringFrames(blockFrames * ringBlocks) {}

LiveSession::~LiveSession() { End(); }

bool LiveSession::Begin(quillon_player* newPlayer, int startOrder, std::int64_t limit, std::int32_t newGain) {
    End();
    if (newPlayer == nullptr || (startOrder != 0 && quillon_player_seek(newPlayer, startOrder) != 0)) {
        return false;
    }
    if (!ring) {
        ring.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(2 * ringFrames)]);
        if (!ring) {
            return false;
        }
    }
    player = newPlayer;
    gain = newGain;
    frameLimit = limit;
    ringStart = written = heldPlayed = 0;
    endAt = frameLimit == 0 ? 0 : -1;
    songFrame = startOrder != 0 ? std::max<std::int64_t>(0, quillon_player_order_start(player, startOrder)) : 0;
    paused = false;
    marks.clear();
    AddMark(Mark{0, startOrder, 0, songFrame});
    placeMarked = true;
    if (!Restart(false)) {
        player = nullptr;
        return false;
    }
    return true;
}

void LiveSession::End() {
    if (playing) {
        device.Reset();
        playing = false;
    }
    player = nullptr;
}

std::int64_t LiveSession::Played() {
    if (!playing) {
        return heldPlayed;
    }
    const auto frames = static_cast<std::int64_t>(device.PlayedBytes() / frameBytes);
    // Late refills let the device play a stretch of the ring again: it counts no further than
    // what was rendered.
    return std::min(ringStart + frames, written);
}

bool LiveSession::Restart(bool keep) {
    if (playing) {
        device.Reset();
        playing = false;
    }
    const std::int64_t shift = (heldPlayed - ringStart) % ringFrames;
    if (keep) {
        // The frames rendered and not played move to the ring's start, where the device begins.
        std::rotate(ring.get(), ring.get() + 2 * shift, ring.get() + 2 * ringFrames);
    } else {
        written = heldPlayed;  // the marks past it are the caller's to drop
    }
    ringStart = heldPlayed;
    Fill(heldPlayed + ringFrames - blockFrames);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ring.get());
    playing = device.PlayLooping(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(ringFrames * frameBytes)));
    return playing;
}

void LiveSession::Pump() {
    if (!playing) {
        return;
    }
    const std::int64_t played = Played();
    // Marks of what has been played go, but the one the device is in.
    while (marks.size() > 1 && marks[1].start <= played) {
        marks.pop_front();
    }
    // One block stays unrendered: the device is somewhere inside the block it plays. Whole blocks
    // are rendered, but where the ring's end cuts one.
    if (played + ringFrames - blockFrames - written >= blockFrames) {
        Fill(played + ringFrames - blockFrames);
    }
}

void LiveSession::Fill(std::int64_t target) {
    while (written < target) {
        const std::int64_t index = (written - ringStart) % ringFrames;
        const std::int64_t frames = std::min({blockFrames, ringFrames - index, target - written});
        FillStretch(index, frames);
    }
}

void LiveSession::FillStretch(std::int64_t index, std::int64_t frames) {
    std::int16_t* out = ring.get() + 2 * index;
    std::int64_t got = 0;
    if (endAt < 0 && player != nullptr) {
        // The row of the last frame rendered plays on at the stretch's start; right after a seek
        // or the start, the mark already made holds the place.
        if (!placeMarked) {
            int order = 0;
            int row = 0;
            (void)quillon_player_position(player, &order, &row);
            AddMark(Mark{written, order, row, songFrame});
        }
        placeMarked = false;
        const std::int64_t allowed = frameLimit >= 0 ? std::min(frames, frameLimit - written) : frames;
        got = static_cast<std::int64_t>(quillon_player_render(player, out, static_cast<std::size_t>(allowed)));
        ApplyGain(std::span<std::int16_t>(out, static_cast<std::size_t>(2 * got)), gain);
        if (got < frames) {
            endAt = written + got;  // the song ended, or the frame limit is reached
        }
    }
    std::fill(out + 2 * got, out + 2 * frames, std::int16_t{0});
    songFrame += got;
    written += frames;
}

void LiveSession::AddMark(const Mark& mark) {
    if (marks.size() == maximumMarks) {
        marks.pop_front();
    }
    marks.push_back(mark);
}

void LiveSession::DropMarksFrom(std::int64_t frame) {
    // The first mark stays: it holds the song's place where nothing newer is known.
    while (marks.size() > 1 && marks.back().start >= frame) {
        marks.pop_back();
    }
}

bool LiveSession::SetPaused(bool pause) {
    if (pause == paused || player == nullptr) {
        return true;
    }
    if (pause) {
        heldPlayed = Played();
        device.Reset();
        playing = false;
        paused = true;
        return true;
    }
    paused = false;
    return Restart(true);
}

bool LiveSession::Seek(int delta) {
    if (player == nullptr) {
        return false;
    }
    const HeardPosition heard = Heard();
    const int order = heard.order + delta;
    if (order < 0 || order >= quillon_player_orders(player) || quillon_player_seek(player, order) != 0) {
        return false;
    }
    heldPlayed = heard.playedFrames;
    if (playing) {
        device.Reset();
        playing = false;
    }
    written = heldPlayed;
    DropMarksFrom(written);
    // Seeking brings an ended song back; a frame limit reached stays reached.
    endAt = frameLimit >= 0 && written >= frameLimit ? written : -1;
    const std::int64_t orderStart = quillon_player_order_start(player, order);
    songFrame = orderStart >= 0 ? orderStart : heard.songFrame;
    AddMark(Mark{written, order, 0, songFrame});
    placeMarked = true;
    return paused || Restart(false);
}

bool LiveSession::Ended() { return player == nullptr || (endAt >= 0 && Played() >= endAt); }

HeardPosition LiveSession::Heard() {
    HeardPosition heard;
    heard.playedFrames = Played();
    const auto later = std::upper_bound(marks.begin(), marks.end(), heard.playedFrames,
                                         [](std::int64_t frame, const Mark& mark) { return frame < mark.start; });
    if (later != marks.begin()) {
        const Mark& mark = *std::prev(later);
        heard.order = mark.order;
        heard.row = mark.row;
        heard.songFrame = mark.songFrame + std::min(heard.playedFrames, endAt >= 0 ? endAt : heard.playedFrames) -
                          mark.start;
    }
    return heard;
}

}  // namespace play
