/* embed: plays a tune over and over for a number of seconds, the way a game
 * plays its music, through libwavelark. Writes raw stereo 16-bit frames at
 * 44100 Hz in the host's byte order to standard output; messages go to
 * standard error.
 *
 *     embed TUNEDIR SECONDS > music.raw
 *     embed examples/canon 30 | aplay -f S16_LE -c 2 -r 44100
 */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <libwavelark.h>

enum { RATE = WAVELARK_SAMPLE_RATE, BLOCK = 4096 };

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: embed TUNEDIR SECONDS\n");
        return 2;
    }
    char* end = NULL;
    errno = 0;
    const double seconds = strtod(argv[2], &end);
    if (end == argv[2] || *end != '\0' || errno != 0 || !(seconds >= 0.0) ||
        seconds > 24.0 * 3600.0) {
        fprintf(stderr, "embed: SECONDS must be a number from 0 to 86400, not '%s'\n", argv[2]);
        return 2;
    }

    /* Each channel starts again from its beginning when its notation runs
       out: the music never ends by itself. */
    wavelark_error error;
    wavelark_tune* tune = wavelark_open(argv[1], WAVELARK_LOOP, &error);
    fputs(error.warnings, stderr);
    if (tune == NULL) {
        fprintf(stderr, "embed: %s\n", error.message);
        return 1;
    }

    static int16_t block[2 * BLOCK];
    size_t left = (size_t)floor(seconds * RATE);
    int status = 0;
    while (left > 0 && !wavelark_ended(tune)) {
        const size_t frames = left < BLOCK ? left : BLOCK;
        const long rendered = wavelark_render16(tune, block, frames, 1.0f, &error);
        if (rendered < 0) {
            /* A notation error: the tune renders no more. */
            fprintf(stderr, "embed: %s\n", error.message);
            status = 1;
            break;
        }
        if (fwrite(block, sizeof block[0], 2 * frames, stdout) != 2 * frames) {
            fprintf(stderr, "embed: cannot write to standard output\n");
            status = 1;
            break;
        }
        left -= frames;
    }
    wavelark_close(tune);
    if (fflush(stdout) != 0) {
        fprintf(stderr, "embed: cannot write to standard output\n");
        status = 1;
    }
    return status;
}
