/* quillon/player.h: the Quillon XM module player as a C library. It reads a module (an XM file)
 * from memory and renders it as interleaved 16-bit stereo at any rate from 345 to 384000 frames
 * per second, by FastTracker 2's rules or by the Quillon show's own, bit for bit the same on every
 * machine. A player holds no global state: any number of players may live at once, each used by
 * one thread at a time (different players by different threads at the same time). Nothing here
 * blocks, opens files or prints.
 *
 * Build against it with `pkg-config --cflags --libs quillon-player`, or in CMake with
 * `find_package(quillon-player)` and the target quillon-player::quillon-player (shared) or
 * quillon-player::quillon-player-static. */
#ifndef QUILLON_PLAYER_H
#define QUILLON_PLAYER_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define QUILLON_PLAYER_API __attribute__((visibility("default")))
#else
#define QUILLON_PLAYER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One module being played: its patterns and samples, its position and its mixer. */
typedef struct quillon_player quillon_player;

/* The rules a module is replayed by. FastTracker 2's: every command with its memories and quirks,
 * as that tracker plays it. The design's: the Quillon show's own replay, kept to the bit. */
enum { QUILLON_RULES_FT2 = 0, QUILLON_RULES_DESIGN = 1 };

/* The library's version, "MAJOR.MINOR.PATCH". */
QUILLON_PLAYER_API const char *quillon_player_version(void);

/* Loads the module in `data` (`size` bytes, needed only during the call) to be rendered at `rate`
 * frames per second (345..384000) by `rules`, from its start. NULL on failure, with one line
 * naming the reason written into `error` (cut to `error_size` bytes with its terminating zero;
 * nothing is written when `error` is NULL or `error_size` is 0): a file that is not an XM module,
 * is cut short or holds impossible counts, a rate or rules out of range, or no memory. Free the
 * player with quillon_player_free. */
QUILLON_PLAYER_API quillon_player *quillon_player_load(const void *data, size_t size, int rate, int rules,
                                                       char *error, size_t error_size);

/* Renders up to `frames` frames into `stereo` (2 x `frames` values: left, right, left, ...).
 * Plays the song `loops` times (0 = for ever, the default 1; see quillon_player_set_loops):
 * returns the frames written, fewer than asked only when the song has ended, and 0 from then on.
 * The song has played once when it comes round to a place it has played: by the design's rules
 * an order position played before, by FastTracker 2's a row about to play again in the same
 * state. Calls of any sizes give the same frames in the same order. 0 for a NULL player or
 * buffer. */
QUILLON_PLAYER_API size_t quillon_player_render(quillon_player *player, int16_t *stereo, size_t frames);

/* Sets how many times the song plays, counted from its start or from the last seek; 0 plays it
 * for ever. When that many passes have been played already, the song ends where it is; a song
 * that has ended goes on when more are asked for. A negative count changes nothing. */
QUILLON_PLAYER_API void quillon_player_set_loops(quillon_player *player, int loops);

/* The order position (0..orders-1) and row of the last frame rendered; order 0, row 0 before the
 * first. Either pointer may be NULL. Returns 0, or -1 for a NULL player. */
QUILLON_PLAYER_API int quillon_player_position(const quillon_player *player, int *order, int *row);

/* Continues from row 0 of order position `order` (0..orders-1) once the frames already mixed are
 * rendered (under 20 ms of sound), and counts the song's passes from there. Notes that sound go
 * on sounding. Returns 0, or -1 when `order` is outside the song (or the player is NULL). */
QUILLON_PLAYER_API int quillon_player_seek(quillon_player *player, int order);

/* The current speed (ticks per row) and tempo (beats per minute). Either pointer may be NULL.
 * Returns 0, or -1 for a NULL player. */
QUILLON_PLAYER_API int quillon_player_tempo(const quillon_player *player, int *speed, int *bpm);

/* Frames one pass of the song lasts from its start at the player's rate and rules: what
 * quillon_player_render gives with loops 1 from a fresh load. Worked out on the first call (and
 * by quillon_player_order_start) by running the replay without mixing, which leaves the player
 * where it was. -1 when the song does not come round within about a day of song time, or for a
 * NULL player. */
QUILLON_PLAYER_API int64_t quillon_player_length(quillon_player *player);

/* The frame of that pass at which order position `order` first plays; -1 when it never does
 * (or the song does not come round). With quillon_player_seek it gives a time to show. */
QUILLON_PLAYER_API int64_t quillon_player_order_start(quillon_player *player, int order);

/* The module's title as stored (up to its first zero byte, trailing spaces removed); "" for none
 * or a NULL player. Valid until the player is freed. Names are bytes of the file, usually ASCII. */
QUILLON_PLAYER_API const char *quillon_player_title(const quillon_player *player);

/* Counts of the module, 0 for a NULL player: order positions in the song (1..256), channels as
 * stored (those above 32 are not played), patterns as stored, instruments (0..128), and samples
 * over all instruments. */
QUILLON_PLAYER_API int quillon_player_orders(const quillon_player *player);
QUILLON_PLAYER_API int quillon_player_channels(const quillon_player *player);
QUILLON_PLAYER_API int quillon_player_patterns(const quillon_player *player);
QUILLON_PLAYER_API int quillon_player_instruments(const quillon_player *player);
QUILLON_PLAYER_API int quillon_player_samples(const quillon_player *player);

/* The pattern that order position `order` (0..orders-1) plays; -1 outside the song or for a NULL
 * player. */
QUILLON_PLAYER_API int quillon_player_order_pattern(const quillon_player *player, int order);

/* 1 when the module uses the linear frequency table, 0 for the Amiga table, -1 for a NULL player. */
QUILLON_PLAYER_API int quillon_player_linear_frequencies(const quillon_player *player);

/* The name of instrument `instrument` (0..instruments-1), and the samples it has (0..16); NULL
 * and 0 outside that range. */
QUILLON_PLAYER_API const char *quillon_player_instrument_name(const quillon_player *player, int instrument);
QUILLON_PLAYER_API int quillon_player_instrument_samples(const quillon_player *player, int instrument);

/* The name of sample `sample` (0..samples of the instrument - 1) of instrument `instrument`; NULL
 * outside those ranges. */
QUILLON_PLAYER_API const char *quillon_player_sample_name(const quillon_player *player, int instrument, int sample);

/* The mixing loops the player uses, by the instructions the processor has: "portable", "sse2",
 * "avx2" or "avx512". The environment variable QUILLON_MIXER, read at the first load, may pick a
 * narrower set the processor has. "" for a NULL player. */
QUILLON_PLAYER_API const char *quillon_player_mixer_loops(const quillon_player *player);

/* Frees the player and everything it holds; NULL is ignored. */
QUILLON_PLAYER_API void quillon_player_free(quillon_player *player);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_PLAYER_H */
