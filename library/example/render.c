/*
 * Reads up to 64 MiB of the module named first on the command line and loads it at 44100 frames
 * per second. Any second argument selects QUILLON_RULES_DESIGN instead of QUILLON_RULES_FT2.
 * Blocks of up to 4096 interleaved 16-bit stereo frames go to stdout until render returns 0.
 */
#include <quillon/player.h>
#include <stdio.h>

int main(int argc, char **argv) { /* render FILE.xm [design] > out.raw: 44100 Hz, 16-bit stereo */
    static char data[64 << 20], error[200];
    FILE *file = argc > 1 ? fopen(argv[1], "rb") : NULL;
    size_t size = file ? fread(data, 1, sizeof data, file) : 0, frames;
    int16_t pcm[2 * 4096];
    quillon_player *player = quillon_player_load(data, size, 44100, argc > 2 ? QUILLON_RULES_DESIGN
                                                                             : QUILLON_RULES_FT2, error, sizeof error);
    /* A missing file leaves size 0, so the load fails with "no module data"; that reason is
       printed and the exit status is 2. */
    if (!player) return fprintf(stderr, "%s: %s\n", argc > 1 ? argv[1] : "no file", error), 2;
    while ((frames = quillon_player_render(player, pcm, 4096)) > 0) fwrite(pcm, 4, frames, stdout);
    quillon_player_free(player);
    return file ? fclose(file) : 0;
}
