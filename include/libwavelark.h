/* libwavelark: renders tunes written in wavelark's notation into stereo
 * 44100 Hz samples, the same bytes as the wavelark program writes.
 *
 * A tune is opened from a folder (channels.txt and channel0.wlk, ...) or from
 * texts in memory, into an opaque handle. The caller renders it into buffers
 * of its own, block by block, until it has ended, then closes it.
 *
 *     wavelark_error error;
 *     wavelark_tune* tune = wavelark_open("tune", 0, &error);
 *     if (!tune) { fprintf(stderr, "%s\n", error.message); return 1; }
 *     int16_t block[2 * 4096];
 *     long n;
 *     while ((n = wavelark_render16(tune, block, 4096, 1.0f, &error)) > 0)
 *         fwrite(block, sizeof block[0], 2 * (size_t)n, stdout);
 *     wavelark_close(tune);
 *
 * Errors. The library never prints, never ends the process and never reads
 * the environment. A function that fails returns NULL (the open functions)
 * or -1 and, where it takes a `wavelark_error*`, fills it in: the kind of
 * error, the exact line the wavelark program prints for it and on which
 * standard stream, and for notation errors the channel, line and character.
 * The error pointer may be NULL where the caller does not want the details.
 * A render that meets such an error leaves in the caller's block the frames
 * rendered before it and silence (the width's zero) after them, in the mix
 * and in every stem. After an error met while rendering (a notation error,
 * memory), a tune renders no more: every render returns -1 with the same error, and
 * wavelark_ended returns 1; it can only be closed. Argument errors (a NULL
 * buffer, a channel out of range) leave the tune as it was.
 *
 * Memory and threads. The caller owns every buffer it passes; the library
 * allocates only inside a handle and frees everything in wavelark_close. A
 * handle holds all of its tune's notation (a folder is read completely when
 * opened) and no state is shared between handles: different tunes may be
 * used from different threads at once, and two tunes rendered interleaved
 * give the same bytes as each rendered alone. One handle must not be used by
 * two threads at the same time.
 *
 * Samples. Frames are stereo: two values, left then right. 8-bit values are
 * unsigned and 8-bit silence is 0; 16-bit values are signed, in the host's
 * byte order. Nothing is clipped: sums wrap within their width (see
 * wavelark_wrapped). Float values (wavelark_renderf) are the 16-bit mix
 * without wrapping, divided by 32768, and silence is 0.0. A gain of exactly 1.0 is unity; any other
 * value scales the mix as the program's -g does.
 */
#ifndef LIBWAVELARK_H
#define LIBWAVELARK_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define WAVELARK_API __attribute__((visibility("default")))
#else
#define WAVELARK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; wavelark_version gives the library's. The
   shared library's soname carries the major number, which changes whenever
   a program built on an older header could break: a program checks at run
   time that the library it loaded has the major number it was built with
   (and a minor number at least as high, for the functions it uses). This
   is the one place the version is written: the build reads it from here. */
#define WAVELARK_VERSION_MAJOR 3
#define WAVELARK_VERSION_MINOR 0
#define WAVELARK_VERSION_PATCH 0

/* Frames per second of every render: a frame is one stereo sample period. */
#define WAVELARK_SAMPLE_RATE 44100

/* The most channels a tune has; channels.txt may ask for more, and the rest
   are left out with a warning. */
#define WAVELARK_MAX_CHANNELS 4

/* Wave types 0 to WAVELARK_WAVE_TYPES - 1 of channels.txt each have a
   generator; a greater one plays a square wave (0) with a warning, and a
   negative one is silent (see wavelark_wave_name). */
#define WAVELARK_WAVE_TYPES 5

typedef struct wavelark_tune wavelark_tune;

enum wavelark_status {
    WAVELARK_OK = 0,
    WAVELARK_ERROR_TUNE =
        1, /* tune folder: missing or unreadable file, bad channels.txt, a limit */
    WAVELARK_ERROR_NOTATION = 2, /* a notation error at a position */
    WAVELARK_ERROR_ARGUMENT = 3, /* a null pointer, a channel number out of range, ... */
    WAVELARK_ERROR_MEMORY = 4
};

typedef struct wavelark_error {
    int status;  /* enum wavelark_status */
    int stream;  /* 1 or 2: the standard stream the program prints this message on */
    int channel; /* notation errors: channel, line and character, counted from 0 as in */
    int line;    /* the program's message; -1 for other errors */
    int character;
    char message[1024]; /* the exact line the program prints for this error, without the line end */
    char warnings[512]; /* the loader's warnings ("Too many channels- ...", "Requested wave type
                           undefined. ..."), each ended by a line end, in order, as the program
                           prints them on standard error; filled by the open functions whether
                           they succeed or fail; "" when there are none */
} wavelark_error;

/* Each channel's notation starts again from its beginning when it runs out,
   so a looping tune ends only if no channel has any notation at all. */
#define WAVELARK_LOOP 1u

typedef struct wavelark_channel_info {
    int64_t input_end; /* the frame at which the channel's notation has run out, or -1 */
    int rings_on;      /* 1 when its last event is a note still sounding as the tune ends,
                          more than one frame past its written length (a forgotten final
                          rest); 0 otherwise */
    int64_t length;    /* the channel's written length: the frame at which its last event
                          ends as written (an event of 0 frames lasts 1), 0 with no event */
} wavelark_channel_info;

/* The loaded library's version, "major.minor.patch" in decimal, e.g.
   "3.0.0"; compare its numbers with the WAVELARK_VERSION_ macros. */
WAVELARK_API const char* wavelark_version(void);

/* A tune from the folder tunedir: channels.txt and channelN.wlk, read
   completely now (a snapshot: edits made afterwards never reach the handle).
   flags: 0 or WAVELARK_LOOP. NULL on failure, with *error filled. On success
   error->status is WAVELARK_OK and error->warnings holds the loader's
   warnings. */
WAVELARK_API wavelark_tune* wavelark_open(const char* tunedir, unsigned flags,
                                          wavelark_error* error);

/* A tune from memory: channels is the text of channels.txt (NUL-ended) and
   texts[i], lengths[i] the text of channel i's file (lengths may be NULL when
   every text is NUL-ended); a NULL text, an i >= count, or texts NULL, is a
   missing file, and channels NULL a missing channels.txt. The texts are
   copied. Messages name the paths they would for a folder called "tune". */
WAVELARK_API wavelark_tune* wavelark_open_memory(const char* channels, const char* const* texts,
                                                 const size_t* lengths, int count, unsigned flags,
                                                 wavelark_error* error);

/* Frees the tune; NULL is fine. */
WAVELARK_API void wavelark_close(wavelark_tune* tune);

/* The number of channels, 0 to 4 (also after an error); -1 for NULL. */
WAVELARK_API int wavelark_channels(const wavelark_tune* tune);

/* Fills out with `frames` stereo frames (2 values each, left then right):
   the tune's next frames, then zeros once it has ended. Returns how many of
   them belong to the tune (0 once it has ended), or -1 on an error. frames
   is at most LONG_MAX. Rendering in blocks of the program's -s size gives
   the program's file after its 44-byte header, zero padding included. */
WAVELARK_API long wavelark_render16(wavelark_tune* tune, int16_t* out, size_t frames, float gain,
                                    wavelark_error* error);
WAVELARK_API long wavelark_render8(wavelark_tune* tune, uint8_t* out, size_t frames, float gain,
                                   wavelark_error* error);

/* The same, and in the same pass each channel's stem: stems[c] (stems may be
   NULL, and stems[c] NULL to skip a channel) receives 2 * frames values: the
   frames the mix would hold if every other channel were muted. A stem is its
   channel alone, whether that channel is muted or not. With unity gain the
   stems of the channels not muted add up, value for value and with the same
   wrap, to the mix. */
WAVELARK_API long wavelark_render16_stems(wavelark_tune* tune, int16_t* out, int16_t* const* stems,
                                          size_t frames, float gain, wavelark_error* error);
WAVELARK_API long wavelark_render8_stems(wavelark_tune* tune, uint8_t* out, uint8_t* const* stems,
                                         size_t frames, float gain, wavelark_error* error);

/* Float output for a host's mixer: the 16-bit mix of wavelark_render16
   computed without ever wrapping (the same arithmetic and truncations in
   integers wide enough, the sums wavelark_wrapped compares with), each
   value divided by 32768. So it equals render16's value / 32768 wherever
   the 16-bit mix does not wrap (always at unity gain) and goes past -1.0 or
   1.0 where it would, for the host's mixer or limiter to handle. Stems as
   for wavelark_render16_stems, each its channel alone without wrapping.
   Returns as wavelark_render16 does; the rest of the block after the
   tune's end is 0.0. Float renders add nothing to wavelark_wrapped. */
WAVELARK_API long wavelark_renderf(wavelark_tune* tune, float* out, size_t frames, float gain,
                                   wavelark_error* error);
WAVELARK_API long wavelark_renderf_stems(wavelark_tune* tune, float* out, float* const* stems,
                                         size_t frames, float gain, wavelark_error* error);

/* The text the tune was read from, as it was when opened (the snapshot
   every render, check and length reads, whatever has changed on disk since):
   channel's notation for channel 0 to wavelark_channels - 1, and for
   WAVELARK_INDEX_TEXT the text of channels.txt (for a score, the notation
   it compiled to; WAVELARK_SCORE_TEXT, below, gives the score). *length,
   when length is not NULL, gets its size in bytes; it may hold NUL bytes,
   and a NUL follows it.
   The text belongs to the tune and lasts until wavelark_close. NULL for a
   NULL tune or a channel it does not have. */
#define WAVELARK_INDEX_TEXT (-1)
WAVELARK_API const char* wavelark_text(const wavelark_tune* tune, int channel, size_t* length);

/* Scores. A score is one text file, NAME.wlks, that holds a whole tune in
   beats and bars: settings, one part per channel and phrases (the guide's
   chapter "Writing in beats and bars"). It is compiled when opened into the
   notation of a tune (wavelark_text gives the compiled channels.txt and
   channel texts, WAVELARK_SCORE_TEXT the score itself) and gives the same
   handle as the other open functions, with the same snapshot rule. Every
   error of such a handle, and wavelark_position, give lines and characters
   of the score (counted from 0): an error inside a phrase stands where the
   phrase is written, and its message also says where it was played from.
   An error of the score's settings or a limit fails the opening; an error
   inside a part is met where playing reaches it, as errors of the notation
   are. Messages name the score by `path`, or "score.wlks" from memory. */
#define WAVELARK_SCORE_TEXT (-2)
WAVELARK_API wavelark_tune* wavelark_open_score(const char* path, unsigned flags,
                                                wavelark_error* error);
WAVELARK_API wavelark_tune* wavelark_open_score_memory(const char* text, size_t length,
                                                       unsigned flags, wavelark_error* error);

/* The warnings of a score (what is legal but almost always a mistake: a
   unit in frames below 100, bars that start at different frames in
   different parts, a phrase never played, a wave type with no generator):
   the settings' first, then each part's, then the phrases never played; warnings[i] for i < count
   gets the i-th, with status WAVELARK_OK, the line the program prints for it in message, and its
   channel (-1 when none), line and character. Returns how many there are (which may be more than
   count), 0 for a tune that is not a score, -1 for NULL. */
WAVELARK_API int wavelark_score_warnings(const wavelark_tune* tune, wavelark_error* warnings,
                                         int count);

/* The parts and phrases of a score, in the order they are written. */
enum wavelark_section_kind { WAVELARK_SECTION_PART = 1, WAVELARK_SECTION_PHRASE = 2 };

typedef struct wavelark_score_section {
    int kind;         /* enum wavelark_section_kind */
    int channel;      /* a part's channel; -1 for a phrase */
    int wave;         /* a part's wave type as channels.txt takes it; 0 for a phrase */
    const char* name; /* a phrase's name, inside the text WAVELARK_SCORE_TEXT gives
                         (not NUL-ended; it lasts until wavelark_close); NULL for a part */
    size_t name_length;
    int line; /* where its directive's # stands, counted from 0 */
    int character;
    int head_line; /* just past the directive's last field (#channel C WAVE, #phrase NAME) */
    int head_character;
    int end_line; /* just past its text: the start of the next directive, or the end */
    int end_character;
} wavelark_score_section;

/* Writes the parts and phrases of a score into out, at most capacity of them
   (out may be NULL when capacity is 0), in the order of the score's text.
   Returns how many the score has (more than capacity when some did not fit),
   0 for a tune that is not a score, or -1 for NULL. */
WAVELARK_API long wavelark_score_sections(const wavelark_tune* tune, wavelark_score_section* out,
                                          size_t capacity);

/* 1 once the tune has ended (or failed, or for NULL), 0 before. */
WAVELARK_API int wavelark_ended(const wavelark_tune* tune);

/* Starts the tune again at its first frame, on the same notation (the
   snapshot taken when it was opened, whatever has changed on disk since):
   what it renders next is what a tune opened afresh from that notation
   renders. Mutes are kept; the wrap count and an error met while rendering
   are cleared. Returns 0, or -1 for NULL or when memory runs out (the tune
   is then unchanged). */
WAVELARK_API int wavelark_rewind(wavelark_tune* tune);

/* The position: the frame the next render starts at, counting every
   frame of every render (the silence after the tune's end included) and
   seeks since the opening or the last wavelark_rewind. Safe to read from
   another thread while one renders (an atomic read). -1 for NULL. */
WAVELARK_API int64_t wavelark_tell(const wavelark_tune* tune);

/* Goes to `frame`: what renders next is exactly what rendering from the
   start and dropping `frame` frames gives. Forward, the frames between are
   rendered without being mixed or stored (wavelark_wrapped does not count
   them); backward, the tune is rewound first. A notation error met on the
   way fails the tune as a render would: the next render returns it.
   Returns 0, or -1 for NULL, a negative frame, a tune that has failed, or
   that error. Mutes are kept. */
WAVELARK_API int wavelark_seek(wavelark_tune* tune, int64_t frame);

/* A muted channel is still rendered (its noise draws and its part in ring
   modulation are unchanged) but adds nothing to the mix. Takes effect from
   the next frame rendered. Returns 0, or -1 for a bad channel. */
WAVELARK_API int wavelark_mute(wavelark_tune* tune, int channel, int muted);

/* How many values rendered so far (since the opening or the last rewind)
   differ from what the same arithmetic gives with integers wide enough never
   to wrap (same truncations): the values where the mix wrapped. 0 for NULL. */
WAVELARK_API uint64_t wavelark_wrapped(const wavelark_tune* tune);

/* Where channel's reading stands now (the look-ahead character: just past
   the command that started its current event), counted from 0 as in the
   messages; line or character may be NULL. 0, or -1 for a bad channel. */
WAVELARK_API int wavelark_position(const wavelark_tune* tune, int channel, int* line,
                                   int* character);

/* The tune's length in frames from its start, found by reading all of its
   notation once without rendering, and, when channels is not NULL, one
   wavelark_channel_info per channel (wavelark_channels of them). The tune's
   own position is unchanged. -1 on a notation error (error filled with the
   error rendering would meet). A tune opened with WAVELARK_LOOP gives what
   the same tune without it gives: the length of its first pass. */
WAVELARK_API int64_t wavelark_frames(wavelark_tune* tune, wavelark_channel_info* channels,
                                     wavelark_error* error);

/* Reads every channel's notation to its end without rendering (a looping
   channel twice, as its second pass starts from the settings the first
   left); errors[c] gets channel c's first error, or status WAVELARK_OK.
   errors has room for wavelark_channels entries, or is NULL. Returns how
   many channels have an error, or -1 for NULL. */
WAVELARK_API int wavelark_check(wavelark_tune* tune, wavelark_error* errors);

/* The name of what a wave type of channels.txt plays: "square",
   "triangle", "noise", "sine" and "stepped triangle" for 0 to 4, "square"
   for a greater type (played in its place), and "silent" for a negative
   type, whose channel renders silence while its events still count for
   the tune's length. Never NULL; the text is static. */
WAVELARK_API const char* wavelark_wave_name(int wavetype);

/* 1 when a channel of this wave type sounds, 0 when it is silent (a
   negative type). */
WAVELARK_API int wavelark_wave_sounds(int wavetype);

/* The gain rule of the program's -g, for any host that takes a gain as
   text. A gain is: blanks, an optional sign, and a decimal number (digits
   with an optional point and fraction, or a point and a fraction, then
   optionally an exponent: "0.5", "-2", ".25", "1e-3"), and nothing after
   it; no hexadecimal, no infinity or not-a-number, no trailing blank. Its
   value is the nearest float; a value nearer to 0 than the smallest float
   becomes the nearest float, which may be 0. Returns 0 and stores the value in *gain (when
   gain is not NULL), or -1 for NULL or a text the program refuses, with
   *gain untouched. The number is read with the C library's strtof: in a
   process whose numeric locale has a decimal point other than '.', values
   with a fraction read differently. */
WAVELARK_API int wavelark_read_gain(const char* text, float* gain);

/* The message the program prints for a -g text it refuses, without its
   line end ("bad value for -g: '2x' (give a decimal number, e.g. 0.5)"),
   written into message as snprintf does: at most size - 1 bytes and a NUL
   (nothing when message is NULL or size is 0). Returns the message's whole
   length in bytes, or 0 for a text that wavelark_read_gain accepts (message
   is then ""). Never allocates. */
WAVELARK_API size_t wavelark_gain_message(const char* text, char* message, size_t size);

/* A frame count from the tune's start as minutes, seconds and milliseconds,
   cut to the millisecond ("1:02.500"), into out (size bytes, NUL-ended, cut
   to fit). Returns the length of the whole text, or -1 for a negative count
   or a NULL out. */
WAVELARK_API int wavelark_clock(int64_t frames, char* out, size_t size);

/* What reading one command of a channel's notation did: where it stands,
   when its event starts, and the channel's settings in force after it. */
typedef struct wavelark_command {
    char letter; /* the command's letter in lower case: c d e f g a b (a note),
                    w (a note given by its period), r (a rest), or a setting:
                    l o v n s i p * */
    int event;   /* 1 for a note, a w note or a rest; 0 for a setting */
    int line;    /* where the letter stands, counted from 0 as in the messages */
    int character;
    int end_line; /* where the first character after the command stands */
    int end_character;
    int64_t start;         /* the frame from the tune's start at which this event starts,
                              or, after a setting, at which the channel's next event does */
    int64_t length;        /* an event's length as written, in frames: unit length times
                              its number, modulo 2^32 (0 lasts one frame); 0 for a setting */
    int pitch;             /* a note's place in the pitch table: octave * 12 + semitone from
                              c, its sharps and flats counted; -1 for w, rests and settings */
    int32_t period;        /* the waveform's period in frames now in force */
    int32_t unit;          /* the unit length in frames (l) */
    int32_t octave;        /* o */
    int volume;            /* v, 0 to 255 */
    int envelope_rise;     /* n: rise (or tremolo depth) in level steps, -128 to 127 */
    uint32_t envelope_run; /* n: frames per step (or tremolo width) */
    int tremolo;           /* 1 when n set a tremolo (~), 0 for an envelope (/) */
    int32_t sweep_rise;    /* s: rise (or vibrato depth) in frames */
    uint32_t sweep_run;    /* s: frames over which it rises (or vibrato width) */
    int vibrato;           /* 1 when s set a vibrato (~), 0 for a sweep (/) */
    float inflection;      /* i, 0 to 1 */
    float pan;             /* p, 0 (left) to 1 (right) */
    int partner;           /* *: the ring-modulation partner as written, -1 for none; it may
                              name a channel the tune does not have, which is then ignored */
    int partner_wave;      /* the partner's wave type from channels.txt, when the tune has
                              that channel; 0 otherwise */
    int bar;               /* in a score, the bar an event starts in, from 1 as the part's
                              bar lines count them (a first bar shorter than the meter, a
                              pickup, is bar 1); 0 for a setting, outside a score, and past
                              the first 4194304 events of a part */
    double beat;           /* in a score, where the event starts in its bar, in beats of
                              the meter (1/D notes of #meter N/D) from 1: 1 is the bar's
                              first beat, 2.5 half a beat after its second; lengths in
                              frames count at the part's tempo there; 0 when bar is 0 */
} wavelark_command;

/* Reads channel's notation from its start without rendering, to its end or
   its first error, and writes the commands whose letters stand on lines
   first_line to last_line (counted from 0) into out, in order, at most
   capacity of them (out may be NULL when capacity is 0). Returns how many
   commands stand on those lines, more than capacity when some did not fit,
   or -1 for a NULL tune or a channel it does not have, or when memory runs
   out. Commands before a notation error are reported as read; the error is
   wavelark_check's. The tune's own position is unchanged.
   For a score, lines and characters are the score's own (first_line and
   last_line too), and bar and beat are filled in. A command inside a phrase
   stands where the phrase is written, once for each time it is played, in
   the order they are played. What the compiling adds that the score does
   not say (the unit in frames before a note in beats) is left out. */
WAVELARK_API long wavelark_commands(wavelark_tune* tune, int channel, int first_line, int last_line,
                                    wavelark_command* out, size_t capacity);

/* What is legal notation but almost always a mistake. */
enum wavelark_lint_kind {
    WAVELARK_LINT_NO_LENGTH = 1,    /* a note or rest with no length: it lasts one frame */
    WAVELARK_LINT_VOLUME_WRAPS = 2, /* v over 255: the volume wraps around */
    WAVELARK_LINT_NO_PARTNER = 3,   /* * names a channel the tune does not have */
    WAVELARK_LINT_RINGS_ON = 4,     /* the notation ends while its last note sounds on */
    WAVELARK_LINT_SHORTER = 5       /* the channel's events end before the longest channel's */
};

typedef struct wavelark_lint {
    int kind;    /* enum wavelark_lint_kind */
    int channel; /* the channel whose file it is about */
    int line;    /* the command it points at, counted from 0 as in the messages */
    int character;
    int end_line; /* where the first character after that command stands */
    int end_character;
    char message[256]; /* the reason, one line, e.g. "c has no length: it lasts one frame" */
} wavelark_lint;

/* Reads every channel's notation without rendering and writes what is
   legal but almost always a mistake into out, at most capacity lints (out
   may be NULL when capacity is 0): channel by channel, each in the order of
   its text, then the lints of lengths, which need a tune that reads to its
   end without an error. A channel's notation error ends its reading;
   commands before it are surveyed. Returns how many lints the tune has, more
   than capacity when some did not fit, or -1 for a NULL tune or when memory
   runs out. The tune's own position is unchanged. */
WAVELARK_API long wavelark_survey(wavelark_tune* tune, wavelark_lint* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* LIBWAVELARK_H */
