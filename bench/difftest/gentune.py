#!/usr/bin/env python3
"""gentune.py [--kind KIND] SEED OUTDIR: write a random valid tune directory
(deterministic per seed and kind).

Every command appears: notes with accidentals and octaves, w(period)length,
rests, l, o, v, n (envelope/tremolo), s (sweep/vibrato), i, p, "*", comments,
blank lines, upper-case letters; files end with or without a line end, and
now and then a channel file is empty.  Each channel is budgeted to a few
seconds of audio so that a tune stays well under 10 seconds.

KIND shifts the mix toward one feature (the C++ generator of the tests,
tests/reference/gentune.cpp, knows the same kinds):
  general     the plain mix (default)
  ring        ring modulation on every channel, partners higher and lower
  sweep       sweeps and vibratos on every wave type
  short       very short notes, 1 to 20 frames
  arpeggio    fast arpeggios with envelopes
  everything  every effect set before every note
  floor       sweeps that fall to a cycle of 1 frame (and, on the stepped
              triangle, past 0 to a very long cycle) and deep vibratos, on
              every wave type, with short periods
"""
import argparse
import os
import random

PRINTABLE = "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789#-/~.()*;:!?,'\"\t\r"
SEMI = {'c': 0, 'd': 2, 'e': 4, 'f': 5, 'g': 7, 'a': 9, 'b': 11}
KINDS = ["general", "ring", "sweep", "short", "arpeggio", "everything", "floor"]
COMMANDS = ['note', 'w', 'r', 'l', 'o', 'v', 'n', 's', 'i', 'p', '*', ';', 'blank']
WEIGHTS = {
    'general':    [30, 6, 6, 5, 5, 5, 5, 5, 4, 4, 3, 2, 2],
    'ring':       [30, 4, 4, 3, 5, 5, 3, 3, 3, 3, 10, 1, 1],
    'sweep':      [30, 6, 3, 3, 5, 3, 3, 20, 3, 2, 1, 1, 1],
    'short':      [40, 6, 8, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1],
    'arpeggio':   [40, 2, 3, 2, 6, 4, 15, 2, 2, 2, 1, 1, 1],
    'everything': [30, 6, 6, 5, 5, 5, 5, 5, 4, 4, 3, 2, 2],
    'floor':      [30, 8, 3, 3, 5, 3, 4, 20, 3, 2, 1, 1, 1],
}
CHORDS = [("c", "e", "g"), ("a", "c", "e"), ("f", "a", "c"), ("g", "b", "d"), ("d", "f#", "a"),
          ("e", "g#", "b")]


def num(rng, value):
    """A number, sometimes with leading zeros."""
    s = str(value)
    if rng.random() < 0.08:
        s = "0" * rng.randint(1, 2) + s
    return s


def fraction(rng):
    k = rng.random()
    if k < 0.1:
        return "."
    if k < 0.2:
        return "." + "9" * rng.randint(7, 10)
    if k < 0.5:
        return rng.choice([".5", ".25", ".75", ".125", ".9", ".1", ".33", ".0", ".05"])
    return "." + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 6)))


def letter(rng, c):
    return c.upper() if rng.random() < 0.15 else c


class Channel:
    def __init__(self, rng, index, nch, kind="general"):
        self.rng = rng
        self.index = index
        self.nch = nch
        self.kind = kind
        self.octave = 3
        self.unitlen = 44100
        if kind == 'short':
            self.budget = rng.randint(2000, 30000)  # frames
            self.maxcommands = 3000
        else:
            self.budget = rng.randint(5000, 130000)
            self.maxcommands = 400
        self.used = 0
        # only some files get the deliberate corner cases (period 0, run 0),
        # so that a disagreement there does not mask everything else
        self.edgy = rng.random() < 0.2
        self.chord = rng.choice(CHORDS) if kind == 'arpeggio' else CHORDS[0]
        self.arp = 0

    def length(self):
        """A length number (possibly absent) that stays within the budget."""
        rng = self.rng
        left = max(0, self.budget - self.used)
        maxlen = left // self.unitlen if self.unitlen else 0
        if self.kind == 'short':
            # events of 1 to 20 frames
            maxlen = min(maxlen, 20 // self.unitlen if self.unitlen else 0)
        elif self.kind == 'arpeggio':
            maxlen = min(maxlen, 2)
        k = rng.random()
        if k < 0.1 or maxlen == 0:
            text, n = rng.choice([("", 0), ("0", 0)])
        else:
            n = rng.randint(1, min(maxlen, 12))
            text = num(rng, n)
        self.used += max(1, self.unitlen * n)
        return text

    def partner(self):
        """Another channel, lower or higher, now and then none or one that does not exist."""
        rng = self.rng
        k = rng.random()
        if self.nch > 1 and k < 0.85:
            return "*" + str(rng.choice([c for c in range(self.nch) if c != self.index]))
        if k < 0.95:
            return "*" + str(self.index)
        return "*" + str(rng.randint(self.nch, 9))

    def prelude(self):
        """For 'everything': several settings before a note."""
        rng = self.rng
        out = []
        for kind in ['v', 'n', 's', 'i', 'p', '*']:
            if rng.random() < 0.5:
                out.append(self.setting(kind))
        return "".join(out)

    def setting(self, kind):
        rng = self.rng
        if kind == 'v':
            if rng.random() < 0.05:
                return letter(rng, 'v')
            if self.kind == 'ring':
                return letter(rng, 'v') + num(rng, rng.randint(100, 255))
            return letter(rng, 'v') + num(rng, rng.randint(0, 300))
        if kind == 'n' and self.kind == 'arpeggio':
            # mostly falling envelopes, a few tremolos
            neg = "-" if rng.random() < 0.85 else ""
            sep = "/" if rng.random() < 0.8 else "~"
            rise = rng.randint(1, 12)
            run = rng.randint(1, 200) if sep == "/" else rng.randint(20, 2000)
            return letter(rng, 'n') + neg + num(rng, rise) + sep + num(rng, run)
        if kind == 's' and self.kind == 'floor':
            # mostly falling sweeps, fast enough to reach the floor within a
            # note; deep vibratos of either sign; now and then no rise or run
            k = rng.random()
            if k < 0.6:
                return letter(rng, 's') + "-" + num(rng, rng.randint(1, 60)) + "/" + \
                    num(rng, rng.randint(1, 400))
            if k < 0.75:
                return letter(rng, 's') + "-" + num(rng, rng.randint(100, 5000)) + "/" + \
                    num(rng, rng.randint(1, 20000))
            if k < 0.95:
                neg = "-" if rng.random() < 0.5 else ""
                return letter(rng, 's') + neg + num(rng, rng.randint(50, 3000)) + "~" + \
                    num(rng, rng.randint(1, 3000))
            return letter(rng, 's') + rng.choice(["0/1", "-5/", "0~7", "-1/0", "3/1", "-2~"])
        if kind == 's' and self.kind == 'sweep':
            # shallow to very deep, glides to staircases
            neg = "-" if rng.random() < 0.4 else ""
            sep = rng.choice("/~")
            j = rng.random()
            rise = rng.randint(0, 50) if j < 0.6 else rng.randint(0, 400) if j < 0.9 \
                else rng.randint(0, 5000)
            k = rng.random()
            if self.edgy and k < 0.05:
                run = ""
            elif k < 0.3:
                run = num(rng, rng.randint(1, 20))
            elif k < 0.8:
                run = num(rng, rng.randint(1, 2000))
            else:
                run = num(rng, rng.randint(2000, 50000))
            return letter(rng, 's') + neg + num(rng, rise) + sep + run
        if kind in 'ns':
            neg = "-" if rng.random() < 0.4 else ""
            if kind == 'n':
                rise = rng.randint(0, 300) if rng.random() < 0.1 else rng.randint(0, 60)
            else:
                rise = rng.randint(0, 50)
            rise_text = "" if rng.random() < 0.05 else num(rng, rise)
            sep = rng.choice("/~")
            k = rng.random()
            if self.edgy and k < 0.08:
                run = ""  # a run of 0: modulation off
            elif k < 0.3:
                run = num(rng, rng.randint(1, 20))
            else:
                run = num(rng, rng.randint(1, 2000))
            return letter(rng, kind) + neg + rise_text + sep + run
        if kind in 'ip':
            return letter(rng, kind) + fraction(rng)
        # '*'
        if self.kind in ('ring', 'everything'):
            return self.partner()
        k = rng.random()
        if k < 0.15:
            return "*"
        if k < 0.25:
            return "*" + str(rng.randint(self.nch, 9))
        return "*" + str(rng.randrange(self.nch))

    def command(self):
        rng = self.rng
        kind = rng.choices(COMMANDS, weights=WEIGHTS[self.kind])[0]
        if kind == 'note':
            prelude = self.prelude() if self.kind == 'everything' else ""
            if self.kind == 'arpeggio':
                name = self.chord[self.arp % len(self.chord)]
                self.arp += 1
                if rng.random() < 0.05:
                    self.chord = rng.choice(CHORDS)
                c, acc = name[0], name[1:]
            else:
                c = rng.choice("cdefgab")
                acc = "".join(rng.choice("#-") for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3])))
            idx = self.octave * 12 + SEMI[c] + acc.count('#') - acc.count('-')
            if not 0 <= idx <= 83:
                acc = ""
            return prelude + letter(rng, c) + acc + self.length()
        if kind == 'w':
            k = rng.random()
            if self.edgy and k < 0.05:
                period = rng.choice(["0", ""])  # a cycle of 0: defined silence
            elif self.kind == 'floor':
                period = num(rng, rng.randint(1, 200))
            elif k < 0.15:
                period = str(rng.randint(1, 10))
            else:
                period = num(rng, rng.randint(1, 3000))
            return letter(rng, 'w') + "(" + period + ")" + self.length()
        if kind == 'r':
            return letter(rng, 'r') + self.length()
        if kind == 'l':
            if self.kind == 'short':
                self.unitlen = rng.randint(1, 20)
            elif self.kind == 'arpeggio':
                self.unitlen = rng.choice([147, 220, 294, 441, 441, 441, 588])
            else:
                self.unitlen = rng.randint(100, 8000)
            return letter(rng, 'l') + num(rng, self.unitlen)
        if kind == 'o':
            self.octave = rng.randint(3, 6) if self.kind == 'floor' else rng.randint(0, 6)
            return letter(rng, 'o') + num(rng, self.octave)
        if kind in 'vnsip*':
            return self.setting(kind)
        if kind == ';':
            text = "".join(rng.choice(PRINTABLE) for _ in range(rng.randint(0, 20)))
            return ";" + text + "\n"
        return "\n" * rng.randint(1, 3)

    def text(self):
        rng = self.rng
        if rng.random() < 0.06:
            return ""
        out = []
        if rng.random() < 0.3:
            out.append("; channel %d\n" % self.index)
        if self.kind == 'ring' and self.nch > 1:
            out.append(self.partner())
            out.append(" ")
        if self.kind == 'short':
            self.unitlen = rng.randint(1, 20)
            out.append("l%d " % self.unitlen)
        elif self.kind == 'arpeggio':
            self.unitlen = 441
            out.append("l441 ")
        while self.used < self.budget and len(out) < self.maxcommands:
            out.append(self.command())
            out.append(rng.choice(["", "", " ", " ", "  ", "\n"]))
        text = "".join(out)
        k = rng.random()
        if k < 0.15:
            text += ";" + "last line comment"  # comment without final line end
        elif k < 0.55:
            text = text.rstrip("\n ") + "\n"
        else:
            text = text.rstrip("\n ")
        return text


def main():
    parser = argparse.ArgumentParser(description="Write a random valid tune directory.")
    parser.add_argument("--kind", choices=KINDS, default="general")
    parser.add_argument("seed", type=int)
    parser.add_argument("outdir")
    args = parser.parse_args()
    kind = args.kind
    outdir = args.outdir
    # The general mix keeps the sequence of tunes it always had for a seed.
    rng = random.Random(args.seed if kind == "general" else "%s %d" % (kind, args.seed))
    os.makedirs(outdir, exist_ok=True)
    if kind == 'ring':
        nch = rng.randint(2, 4)
        waves = [rng.choice([1, 3, 4, 1, 3, 4, 0, 2]) for _ in range(nch)]
    elif kind == 'short':
        nch = 4
        waves = [rng.randint(0, 4) for _ in range(nch)]
    else:
        nch = rng.randint(1, 4)
        waves = [(-1 if rng.random() < 0.05 else rng.randint(0, 4)) for _ in range(nch)]
    seps = [rng.choice([" ", "\n", "  ", "\t", " \n"]) for _ in range(nch)]
    index = str(nch) + "".join(s + str(w) for s, w in zip(seps, waves)) + rng.choice(["\n", "", " \n"])
    with open(os.path.join(outdir, "channels.txt"), "w") as fh:
        fh.write(index)
    for c in range(nch):
        with open(os.path.join(outdir, "channel%d.wlk" % c), "w", newline="") as fh:
            fh.write(Channel(rng, c, nch, kind).text())


if __name__ == "__main__":
    main()
