#!/usr/bin/env python3
"""stresstunes.py OUTDIR [NAME...]: write the stress tunes of the benchmark.

Each tune leans on one costly feature; all are deterministic. Without
names, every tune is written, each into OUTDIR/NAME/.

  ring           60 s, four channels ring-modulating each other (partners
                 higher and lower): triangle, sine, stepped triangle, sine
  sweep          60 s, sweeps and vibratos on every note of a pulse, a
                 triangle, a noise and a stepped-triangle channel
  sweepsine      60 s, the same on four sine channels
  shortnotes     10 s, notes of 1 to 20 frames on four channels
  tenframenotes  10 s, notes of 10 frames on four channels
  tenframesine   10 s, notes of 10 frames on a pulse, a sine, a noise and a
                 triangle channel
  longsine       the same channels playing notes of 441 frames
  floorsweep     60 s, quarter-second notes near a cycle of 100 frames on a
                 pulse, a triangle, a stepped triangle and a pulse, each
                 under a sweep (s-1/50) that reaches a cycle of 1 frame (or,
                 on the stepped triangle, passes 0) halfway through
  slowsweep      the same under s-1/400, which never gets there
  nosweep        the same notes without a sweep
  arpeggio       60 s, arpeggios of 441-frame notes with envelopes
  everything     60 s, every effect at once on every channel
  longfile       60 s, one channel file of about 4.8 MB of commands and
                 comments

ring, sweep, sweepsine, arpeggio and everything are kept in bench/tunes/;
the others are written by bench/compare.sh when it runs.
"""
import os
import sys

RATE = 44100
SIXTY = 60 * RATE
TEN = 10 * RATE


def lines(items, per_line):
    """Items joined by blanks, per_line to a line."""
    rows = [" ".join(items[i:i + per_line]) for i in range(0, len(items), per_line)]
    return "\n".join(rows) + "\n"


def cycle(pattern, count):
    return [pattern[i % len(pattern)] for i in range(count)]


def ring():
    unit = 11025  # a quarter of a second
    notes = SIXTY // unit - 1  # and a final rest of one unit
    melody = "c e g b a g e d c d e g a g e d".split()
    voices = [
        ("; a bell: the triangle rung by channel 1, a higher partner", "l11025 v230 o4 p.4 *1", 0),
        ("; sine, rung by channel 2, a higher partner", "l11025 v200 o3 p.6 *2", 4),
        ("; stepped triangle, rung by channel 1, a lower partner", "l11025 v220 o5 p.5 *1", 8),
        ("; sine, rung by channel 0, a lower partner", "l11025 v210 o4 p.5 *0", 12),
    ]
    files = []
    for comment, setup, shift in voices:
        pattern = melody[shift:] + melody[:shift]
        files.append(comment + "\n" + setup + "\n" +
                     lines([n + "1" for n in cycle(pattern, notes)], 16) + "r1\n")
    return "4 1 3 4 3\n", files


# A sweep or vibrato before every note: glides up and down, staircases,
# slow and fast vibratos. Downward sweeps stay well above a period of 0.
MODULATIONS = ["s1/220", "s-1/441", "s3~2205", "s12/4410", "s2~3150", "s5/100", "s-1/600",
               "s6~1000"]


def sweeping(waves, octaves, comments):
    unit = 22050  # half a second
    notes = SIXTY // unit - 1
    melody = "c e g a g e d c".split()
    files = []
    for c, (octave, comment) in enumerate(zip(octaves, comments)):
        events = [m + " " + n + "1" for m, n in zip(cycle(MODULATIONS[c:] + MODULATIONS[:c], notes),
                                                      cycle(melody, notes))]
        files.append("; %s\nl22050 v90 o%d p.%d\n" % (comment, octave, 2 + 2 * c) +
                     lines(events, 4) + "s0/1 r1\n")
    return "4 " + " ".join(str(w) for w in waves) + "\n", files


def sweep():
    return sweeping([0, 1, 2, 4], [4, 3, 2, 3],
                    ["pulse", "triangle", "noise", "stepped triangle"])


def sweepsine():
    return sweeping([3, 3, 3, 3], [4, 3, 5, 2], ["sine"] * 4)


def floorsweep(modulation):
    """60 s of quarter-second notes near a cycle of 100 frames on a pulse, a
    triangle, a stepped triangle and a pulse, each note under `modulation`
    (none if empty)."""
    unit = 11025
    notes = SIXTY // unit - 1
    melody = "a g a b a f g a".split()
    files = []
    for c in range(4):
        setup = "l11025 v100 o4 p.%d" % (2 + 2 * c) + (" " + modulation if modulation else "")
        files.append("; quarter-second notes\n%s\n" % setup +
                     lines([n + "1" for n in cycle(melody[c:] + melody[:c], notes)], 16) + "r1\n")
    return "4 0 1 4 0\n", files


def shortnotes(lengths, waves="4 0 1 2 4"):
    """Four channels of 10 s of notes whose frame counts follow `lengths`."""
    scale = "c d e f g a b".split()
    files = []
    for c in range(4):
        items, total, i = [], 0, 0
        while total < TEN:
            length = min(lengths(c, i), TEN - total)
            items.append(scale[(i * (c + 2)) % 7] + str(length))
            total += length
            i += 1
        files.append("; notes of a few frames\nl1 v60 o%d\n" % (3 + c % 3) + lines(items, 20) +
                     "r1\n")
    return waves + "\n", files


def arpeggio():
    unit = 441
    notes = SIXTY // unit - 1
    # (octave above the channel's own, letter): up and down each chord
    chords = [[(0, "c"), (0, "e"), (0, "g"), (1, "c"), (0, "g"), (0, "e")],
              [(0, "a"), (1, "c"), (1, "e"), (1, "a"), (1, "e"), (1, "c")],
              [(0, "f"), (0, "a"), (1, "c"), (1, "f"), (1, "c"), (0, "a")],
              [(0, "g"), (0, "b"), (1, "d"), (1, "g"), (1, "d"), (0, "b")]]
    voices = [("pulse arpeggio", 4, "v70 i.25 n-2/30", 0), ("triangle arpeggio", 3, "v90 n-1/20", 1),
              ("stepped triangle arpeggio", 4, "v80 n-3/60", 2),
              ("sine arpeggio", 5, "v80 n1/8", 3)]
    files = []
    for comment, base, setup, shift in voices:
        events, octave = [], None
        for i in range(notes):
            up, letter = chords[(i // 24 + shift) % 4][i % 6]
            note = letter + "1"
            if base + up != octave:
                octave = base + up
                note = "o%d%s" % (octave, note)
            events.append(note)
        files.append("; %s: notes of 441 frames, an envelope on each\nl441 %s\n" % (comment, setup)
                     + lines(events, 24) + "r1\n")
    return "4 0 1 4 3\n", files


def everything():
    unit = 2205  # 50 ms
    notes = SIXTY // unit - 1
    settings = [
        "v200 n-2/40 s1/300 i.25 p.2",
        "v180 n-30~1500 s3~2205 i.5 p.8",
        "v220 n1/20 s-1/441 i.75 p.5",
        "v160 n-60~700 s2~900 i.125 p.3",
    ]
    partners = ["*1", "*3", "*0", "*2"]
    melody = "c e g e d f a f".split()
    files = []
    for c in range(4):
        events = []
        for i in range(notes):
            note = melody[(i + c) % 8] + "1"
            if i % 8 == 0:
                # every effect set anew at each phrase
                note = settings[(i // 8 + c) % 4] + " " + partners[c] + " o%d " % (3 + c % 2) + note
            events.append(note)
        files.append("; every effect at once\nl2205\n" + lines(events, 8) + "r1\n")
    return "4 0 1 3 4\n", files


def longfile():
    """About 4.8 MB: each bar a comment line and a line of settings and eight
    notes of 12 frames."""
    bars = SIXTY // 96
    out = ["; a long notation file: comments, settings and short notes\nl1\n"]
    melody = "c d e f g a b c".split()
    for bar in range(bars):
        out.append("; bar %6d: the quick brown fox jumps over the lazy dog, bar after bar, "
                   "and the notes below are read and played\n" % bar)
        notes = " ".join(n + "12" for n in melody[bar % 3:] + melody[:bar % 3])
        out.append("v%d i.25 p.4 n-1/300 s0/1 o4 %s\n" % (60 + bar % 40, notes))
    out.append("r1\n")
    return "1 0\n", ["".join(out)]


TUNES = {
    "ring": ring,
    "sweep": sweep,
    "sweepsine": sweepsine,
    "floorsweep": lambda: floorsweep("s-1/50"),
    "slowsweep": lambda: floorsweep("s-1/400"),
    "nosweep": lambda: floorsweep(""),
    "shortnotes": lambda: shortnotes(lambda c, i: 1 + (7 * i + 3 * c) % 20),
    "tenframenotes": lambda: shortnotes(lambda c, i: 10),
    "tenframesine": lambda: shortnotes(lambda c, i: 10, "4 0 3 2 1"),
    "longsine": lambda: shortnotes(lambda c, i: 441, "4 0 3 2 1"),
    "arpeggio": arpeggio,
    "everything": everything,
    "longfile": longfile,
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    names = sys.argv[2:] or list(TUNES)
    for name in names:
        if name not in TUNES:
            sys.exit("no stress tune called %r; there are %s" % (name, ", ".join(TUNES)))
        index, files = TUNES[name]()
        folder = os.path.join(outdir, name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "channels.txt"), "w") as fh:
            fh.write(index)
        for c, text in enumerate(files):
            with open(os.path.join(folder, "channel%d.wlk" % c), "w") as fh:
                fh.write(text)


if __name__ == "__main__":
    main()
