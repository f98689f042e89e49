#!/usr/bin/python3
"""Composes the show's music and writes it as an XM module: resources/zorb01.xm.

Run with the system Python from anywhere (no third-party modules needed):

    /usr/bin/python3 tools/make_music.py [OUTPUT.xm]
    /usr/bin/python3 tools/make_music.py --example [OUTPUT.xm]

The second form writes the example content folder's module instead
(examples/content/module.xm; README: Your own show): a short chip tune of
four small instruments.

Everything is made here: the instruments are synthesized sample by sample
(drums, bass, pad, leads, chip waveforms, bell, noise effects), the patterns
are written by small arrangement helpers, and the result is packed into the
XM format the show's player reads. The output is deterministic: the noise
generators are seeded, so running the script twice gives identical bytes.

The song: A minor, 125 BPM (123 in the breakdown) at 6 ticks per row,
15 channels, 16 order positions of 64 rows (about 2 minutes 3 seconds).
Position 1 (the second intro pattern) is played again as the last position,
and the restart position is 2, so the song runs on for ever without a seam:
by the time the repeated pattern ends, every channel has been retriggered or
released exactly as on the first pass, and every later pass sounds the same.

The module is committed; the build only embeds it.
"""

import math
import os
import random
import struct
import sys

OUT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "zorb01.xm")

CHANNELS = 15
ROWS = 64
SPEED = 6
BPM = 125
BREAKDOWN_BPM = 123
RESTART = 2
# Every sample is scaled by this before it is stored; it sets the loudness of the whole mix
# (the loudest moment of the song peaks near -3 dBFS in the show's mixer).
MASTER = 0.9

# Sample rate at which a sample plays back with relative note r on C-4.
def rate_for(relative_note):
    return 8363.0 * 2.0 ** (relative_note / 12.0)


# ---------------------------------------------------------------------------
# Synthesis helpers (floats in -1..1)
# ---------------------------------------------------------------------------

def normalize(data, peak=0.92):
    top = max(abs(v) for v in data) or 1.0
    return [v * peak / top for v in data]


def fade_tail(data, fraction=0.2):
    """Fades the last part of an unlooped sample to exact silence."""
    n = len(data)
    start = int(n * (1.0 - fraction))
    for i in range(start, n):
        t = (n - 1 - i) / max(1, n - 1 - start)
        data[i] *= t * t
    return data


def one_pole_lowpass(data, a):
    out, y = [], 0.0
    for v in data:
        y += a * (v - y)
        out.append(y)
    return out


def one_pole_highpass(data, a):
    low = one_pole_lowpass(data, a)
    return [v - l for v, l in zip(data, low)]


def white(rng, n):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def additive_cycles(length, partials):
    """Sum of sines over `length` frames; partials are (cycles in length, amplitude, phase)."""
    out = [0.0] * length
    for cycles, amp, phase in partials:
        w = 2.0 * math.pi * cycles / length
        for i in range(length):
            out[i] += amp * math.sin(w * i + phase)
    return out


def smoothstep(x):
    x = min(max(x, 0.0), 1.0)
    return x * x * (3.0 - 2.0 * x)


# ---------------------------------------------------------------------------
# Samples
# ---------------------------------------------------------------------------

class SampleDef:
    def __init__(self, name, data, bits=16, loop=None, pingpong=False, volume=64, panning=128,
                 relative_note=0, finetune=0):
        self.name = name
        self.data = data                # floats -1..1
        self.bits = bits
        self.loop = loop                # (start frame, length in frames) or None
        self.pingpong = pingpong
        self.volume = volume
        self.panning = panning
        self.relative_note = relative_note
        self.finetune = finetune

    def frames(self):
        if self.bits == 16:
            return [max(-32768, min(32767, int(round(v * MASTER * 32767.0)))) for v in self.data]
        return [max(-128, min(127, int(round(v * MASTER * 127.0)))) for v in self.data]


def make_kick():
    sr = rate_for(12)
    n = int(sr * 0.34)
    rng = random.Random(11)
    out, phase = [], 0.0
    for i in range(n):
        t = i / sr
        f = 47.0 + 125.0 * math.exp(-t / 0.032)
        phase += 2.0 * math.pi * f / sr
        body = math.sin(phase) * math.exp(-t / 0.17)
        click = rng.uniform(-1.0, 1.0) * 0.35 * math.exp(-t / 0.0015)
        out.append(math.tanh(1.8 * (body + click)))
    return fade_tail(normalize(out), 0.25)


def make_snare():
    sr = rate_for(12)
    n = int(sr * 0.26)
    rng = random.Random(22)
    noise = one_pole_highpass(white(rng, n), 0.25)
    out = []
    for i in range(n):
        t = i / sr
        tone = (0.55 * math.sin(2.0 * math.pi * 188.0 * t) * math.exp(-t / 0.045)
                + 0.3 * math.sin(2.0 * math.pi * 333.0 * t) * math.exp(-t / 0.03))
        out.append(tone + 0.85 * noise[i] * math.exp(-t / 0.07))
    return fade_tail(normalize(out), 0.3)


def make_hat(seed, n, tau, sr):
    rng = random.Random(seed)
    noise = one_pole_highpass(one_pole_highpass(white(rng, n), 0.35), 0.35)
    out = [noise[i] * math.exp(-(i / sr) / tau) for i in range(n)]
    return fade_tail(normalize(out), 0.3)


def make_open_hat():
    """Noise with a short bright start that settles into a steady back-and-forth loop."""
    rng = random.Random(33)
    n = 3072
    noise = normalize(one_pole_highpass(one_pole_highpass(white(rng, n), 0.3), 0.3))
    return [v * (0.65 + 0.35 * (1.0 - smoothstep(i / 1024.0))) for i, v in enumerate(noise)]


def make_crash():
    rng = random.Random(44)
    n = 4096
    noise = normalize(one_pole_highpass(white(rng, n), 0.12))
    return [v * (0.7 + 0.3 * (1.0 - smoothstep(i / 1024.0))) for i, v in enumerate(noise)]


def make_wind():
    """Dark rushing noise for sweeps and risers, looped back and forth."""
    rng = random.Random(55)
    n = 4096
    low = one_pole_lowpass(white(rng, n), 0.22)
    band = one_pole_highpass(low, 0.02)
    return normalize(band)


def make_bass():
    """A plucked saw: bright at the start, mellowing into a looped tail of eight cycles.

    The cycle is 64 frames (C-3 at the base rate), so relative note 12 tunes C-4 to C4.
    """
    cycle = 64
    attack_cycles = 22
    loop_cycles = 8
    n = cycle * (attack_cycles + loop_cycles)
    settle = cycle * attack_cycles
    harmonics = 24
    out = [0.0] * n
    for h in range(1, harmonics + 1):
        bright = 1.0 / h
        dark = (1.0 / h) * math.exp(-(h - 1) * 0.55)
        if h == 1:
            bright, dark = 1.15, 1.15
        w = 2.0 * math.pi * h / cycle
        for i in range(n):
            s = smoothstep(i / settle)
            out[i] += (bright + (dark - bright) * s) * math.sin(w * i)
    return normalize(out), (settle, loop_cycles * cycle)


def make_pad():
    """Three detuned band-limited saws over an 8192-frame loop (128, 129 and 127 cycles)."""
    length = 8192
    partials = []
    for cycles, phase0 in ((128, 0.0), (129, 1.3), (127, 2.1)):
        for h in range(1, 21):
            amp = (1.0 / h) * (0.82 ** (h - 1))
            partials.append((cycles * h, amp, phase0 * h))
    return normalize(additive_cycles(length, partials))


def make_lead():
    """Two detuned saws (128 and 129 cycles in 8192 frames) with a little square underneath."""
    length = 8192
    partials = []
    for h in range(1, 17):
        amp = 1.0 / h
        partials.append((128 * h, amp, 0.0))
        partials.append((129 * h, amp * 0.8, 0.7 * h))
    for h in range(1, 16, 2):
        partials.append((64 * h, 0.35 / h, 0.0))   # sub-octave square
    return normalize(additive_cycles(length, partials))


def make_square(duty, cycles=16):
    """A raw chip waveform: 32-frame cycles (C4 on C-4), repeated so that the loop is long.

    Very short loops split the mixer's work into tiny pieces, which keeps its level ramps from
    ever settling at silence; a few hundred frames avoid that.
    """
    n = 32
    high = int(n * duty)
    return [0.8 if i < high else -0.8 for i in range(n)] * cycles


def make_bell():
    """A bell: bright FM strike decaying into a steady tone built from cosines.

    Cosines are symmetric about every cycle boundary, so the tail can loop back and
    forth over whole cycles without a seam.
    """
    cycle = 32
    strike = cycle * 44
    tail = cycle * 16
    n = strike + tail
    w = 2.0 * math.pi / cycle
    out = []
    for i in range(n):
        index = 2.2 * (1.0 - smoothstep(i / strike))
        out.append(math.cos(w * i + index * math.sin(4.0 * w * i)) + 0.22 * math.cos(2.0 * w * i))
    return normalize(out, 0.9), (strike, tail)


def build_samples():
    hat_rate = rate_for(17)
    bass, bass_loop = make_bass()
    bell, bell_loop = make_bell()
    return {
        "kick": SampleDef("kick", make_kick(), 16, volume=64, relative_note=12),
        "snare": SampleDef("snare", make_snare(), 16, volume=64, relative_note=12),
        "hat": SampleDef("closed hat", make_hat(66, 1560, 0.016, hat_rate), 8, volume=30, relative_note=17),
        "openhat": SampleDef("open hat", make_open_hat(), 8, loop=(1024, 2048), pingpong=True,
                             volume=22, relative_note=17),
        "bass": SampleDef("bass", bass, 16, loop=bass_loop, volume=46, relative_note=12),
        "pad": SampleDef("pad", make_pad(), 16, loop=(0, 8192), volume=20, relative_note=12),
        "lead": SampleDef("lead", make_lead(), 16, loop=(0, 8192), volume=34, relative_note=12),
        "chip": SampleDef("chip square", make_square(0.5), 8, loop=(0, 512), volume=14),
        "bell": SampleDef("bell", bell, 16, loop=bell_loop, pingpong=True, volume=30),
        "wind": SampleDef("wind", make_wind(), 8, loop=(256, 3840), pingpong=True, volume=30),
        "crash": SampleDef("crash", make_crash(), 8, loop=(1024, 3072), pingpong=True, volume=30,
                           relative_note=12),
        "pulse": SampleDef("chip pulse", make_square(0.25), 8, loop=(0, 512), volume=26),
    }


# ---------------------------------------------------------------------------
# Instruments
# ---------------------------------------------------------------------------

class InstrumentDef:
    def __init__(self, name, sample, vol_env=None, vol_sustain=None, vol_loop=None,
                 pan_env=None, pan_sustain=None, pan_loop=None, fadeout=0,
                 vibrato=(0, 0, 0, 0)):
        self.name = name
        self.sample = sample
        self.vol_env = vol_env or []
        self.vol_sustain = vol_sustain
        self.vol_loop = vol_loop
        self.pan_env = pan_env or []
        self.pan_sustain = pan_sustain
        self.pan_loop = pan_loop
        self.fadeout = fadeout
        self.vibrato = vibrato          # (type, sweep, depth, rate)


def build_instruments(s):
    # Numbers used in the patterns are the 1-based positions in this list.
    return [
        InstrumentDef("kick", s["kick"], [(0, 64), (14, 60), (22, 0)], fadeout=1024),
        InstrumentDef("snare", s["snare"], [(0, 64), (8, 52), (16, 0)], fadeout=1024),
        InstrumentDef("closed hat", s["hat"], [(0, 64), (3, 36), (8, 0)], fadeout=2048),
        InstrumentDef("open hat", s["openhat"], [(0, 64), (6, 40), (22, 12), (34, 0)], fadeout=1024),
        InstrumentDef("bass", s["bass"], [(0, 0), (1, 64), (6, 52), (14, 44), (17, 0)], vol_sustain=3,
                      fadeout=2048),
        InstrumentDef("pad", s["pad"], [(0, 0), (6, 40), (16, 64), (28, 0)], vol_sustain=2,
                      pan_env=[(0, 32), (24, 42), (48, 22), (72, 32)], pan_loop=(0, 3), fadeout=1024,
                      vibrato=(0, 60, 3, 8)),
        InstrumentDef("lead", s["lead"], [(0, 0), (1, 64), (8, 54), (24, 46), (29, 0)], vol_sustain=3,
                      pan_env=[(0, 28), (16, 36), (40, 32)], pan_sustain=1, fadeout=2048,
                      vibrato=(0, 30, 6, 20)),
        InstrumentDef("chip arp", s["chip"], [(0, 0), (1, 64), (7, 30), (13, 64)], vol_loop=(1, 3),
                      fadeout=5000),
        InstrumentDef("bell", s["bell"], [(0, 64), (4, 50), (40, 18), (120, 0)], fadeout=600,
                      pan_env=[(0, 36), (60, 28)]),
        InstrumentDef("wind", s["wind"], [(0, 0), (24, 64), (30, 0)], vol_sustain=1,
                      pan_env=[(0, 32), (32, 52), (64, 12), (96, 32)], pan_loop=(0, 3), fadeout=1024),
        InstrumentDef("crash", s["crash"], [(0, 64), (10, 44), (60, 16), (130, 0)], fadeout=300),
        InstrumentDef("chip lead", s["pulse"], [(0, 0), (1, 64), (10, 48)], vol_sustain=2,
                      vol_loop=None, fadeout=4096, vibrato=(0, 12, 5, 28)),
    ]


KICK, SNARE, HAT, OHAT, BASS, PAD, LEAD, ARP, BELL, WIND, CRASH, CHIPLEAD = range(1, 13)

# Channels. Melodies take turns on a pair of channels, so that each note can release while
# the next one starts instead of being cut off mid-wave.
(CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_LEAD2, CH_ECHO, CH_ECHO2,
 CH_ARP, CH_SOLO, CH_SOLO2, CH_FX) = range(CHANNELS)
LEAD_PAIR = (CH_LEAD, CH_LEAD2)
ECHO_PAIR = (CH_ECHO, CH_ECHO2)
SOLO_PAIR = (CH_SOLO, CH_SOLO2)


# ---------------------------------------------------------------------------
# Notes, cells and patterns
# ---------------------------------------------------------------------------

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
KEY_OFF = 97


def note(name):
    """'A4', 'C#5', 'Bb3' -> XM note number (C-0 = 1, C-4 = 49)."""
    semitone = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semitone += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitone -= 1
        rest = rest[1:]
    return int(rest) * 12 + semitone + 1


def fx(letter):
    return int(letter, 36)


def vol(v):
    """Volume-column set volume, 0..64."""
    return 0x10 + max(0, min(64, v))


class Pattern:
    def __init__(self, name, rows=ROWS):
        self.name = name
        self.rows = rows
        self.cells = [[[0, 0, 0, 0, 0] for _ in range(CHANNELS)] for _ in range(rows)]

    def put(self, row, ch, n=0, ins=0, v=0, e=None, p=0):
        if row < 0 or row >= self.rows:
            return
        cell = self.cells[row][ch]
        if n:
            cell[0] = n
        if ins:
            cell[1] = ins
        if v:
            cell[2] = v
        if e is not None:
            if (cell[3] or cell[4]) and (cell[3], cell[4]) != (e, p):
                raise ValueError(f"{self.name}: effect clash at row {row} channel {ch}")
            cell[3], cell[4] = e, p

    def has_effect(self, row, ch):
        c = self.cells[row][ch]
        return c[3] != 0 or c[4] != 0


# Chords as (root for bass, pad voicing, arpeggio root, arpeggio parameter)
CHORDS = {
    "Am": ("A1", ("A3", "C4", "E4"), "A4", 0x37),
    "F": ("F1", ("A3", "C4", "F4"), "F4", 0x47),
    "C": ("C2", ("G3", "C4", "E4"), "C5", 0x47),
    "G": ("G1", ("G3", "B3", "D4"), "G4", 0x47),
    "Em": ("E1", ("G3", "B3", "E4"), "E4", 0x37),
    "Dm": ("D2", ("A3", "D4", "F4"), "D4", 0x37),
    "E": ("E1", ("G#3", "B3", "E4"), "E4", 0x47),
}

PROG_A = ["Am", "F", "C", "G"]
PROG_B = ["F", "G", "Em", "Am"]
PROG_D = ["Dm", "Am", "F", "E"]


def octave_up(name):
    return name[:-1] + str(int(name[-1]) + 1)


# --- drums -----------------------------------------------------------------

def drums(p, style="full", fill=None, crash=False, hats=True):
    for bar in range(4):
        base = bar * 16
        if style in ("full", "four"):
            for beat in range(4):
                p.put(base + beat * 4, CH_KICK, note("C4"), KICK)
            if style == "full" and bar % 2 == 1:
                p.put(base + 14, CH_KICK, note("C4"), KICK, vol(40))
        if style == "full":
            p.put(base + 4, CH_SNARE, note("C4"), SNARE)
            p.put(base + 12, CH_SNARE, note("C4"), SNARE)
            # ghost notes start past the snare's tone body
            p.put(base + 7, CH_SNARE, note("C4"), SNARE, vol(16), fx("9"), 0x04)
            if bar % 2 == 0:
                p.put(base + 10, CH_SNARE, note("C4"), SNARE, vol(12), fx("9"), 0x05)
        if hats:
            for r in range(0, 16, 2):
                row = base + r
                if r == 14 and style != "light":
                    p.put(row, CH_HAT, note("C4"), OHAT, 0, fx("8"), 0xA0)
                else:
                    accent = 44 if r % 4 == 2 else 28
                    pan = 0x98 if r % 4 == 2 else 0x68
                    p.put(row, CH_HAT, note("C4"), HAT, vol(accent), fx("8"), pan)
                if style == "full" and r in (4, 12):
                    p.put(row + 1, CH_HAT, note("C4"), HAT, vol(16), fx("8"), 0x80)
    if crash:
        p.put(0, CH_FX, note("C4"), CRASH)
    if fill == "roll":
        # the last bar: sixteenths, then sixteenth triplets that swell
        snare_roll(p, 48, 56, 1, 26, 2)
        snare_roll(p, 56, 64, 1, 40, 2, retrig=0x92)
    elif fill == "short":
        snare_roll(p, 56, 60, 2, 24, 4)
        snare_roll(p, 60, 64, 1, 34, 4, retrig=0x03)


def snare_roll(p, start, end, every, level, step, retrig=0):
    """Snare hits on every `every` rows from `start` to `end` (exclusive), each `step` louder
    than the one before. With `retrig` (a multi-retrig parameter) each hit repeats within its
    row: interval 3 gives two hits a row, interval 2 three."""
    for r in range(start, end):
        p.cells[r][CH_SNARE] = [0, 0, 0, 0, 0]
    for k, r in enumerate(range(start, end, every)):
        if retrig:
            p.put(r, CH_SNARE, note("C4"), SNARE, vol(level + k * step), fx("R"), retrig)
        else:
            p.put(r, CH_SNARE, note("C4"), SNARE, vol(level + k * step))


def build_roll(p):
    """Snare build over the second half: eighths, sixteenths, then triplets of sixteenths."""
    snare_roll(p, 32, 48, 2, 12, 2)
    snare_roll(p, 48, 56, 1, 28, 1, retrig=0x03)
    snare_roll(p, 56, 64, 1, 36, 2, retrig=0x92)


# --- bass ------------------------------------------------------------------

def bass(p, prog, style="drive", drop=False):
    for bar, chord in enumerate(prog):
        base = bar * 16
        root = CHORDS[chord][0]
        up = octave_up(root)
        if style == "drive":
            seq = [(0, root), (2, up), (4, root), (6, up), (8, root), (10, up), (12, root), (14, up)]
            if bar == 3:
                seq = [(0, root), (2, up), (4, root), (6, up), (8, root), (10, root), (12, up), (14, up)]
        elif style == "intro":
            seq = [(0, root), (6, root), (10, up), (14, root)]
        else:  # long notes for the breakdown
            seq = [(0, root), (10, root)]
        for i, (r, n) in enumerate(seq):
            p.put(base + r, CH_BASS, note(n), BASS, vol(60 if r % 4 == 0 else 48))
            end = seq[i + 1][0] if i + 1 < len(seq) else 16
            length = end - r
            off = r + (1 if style == "drive" else length - 1)
            if length >= 2:
                p.put(base + off, CH_BASS, KEY_OFF)
    if drop:
        # the last two rows dive down before the next section
        for r in (60, 61, 62, 63):
            p.cells[r][CH_BASS] = [0, 0, 0, 0, 0]
        p.put(60, CH_BASS, note("A2"), BASS, vol(56), fx("2"), 0x08)
        for r in (61, 62):
            p.put(r, CH_BASS, 0, 0, 0, fx("2"), 0x08)
        p.put(63, CH_BASS, KEY_OFF, 0, 0, fx("2"), 0x08)


def bass_glides(p, prog):
    """Bass with tone-portamento slides into each bar's last beat."""
    bass(p, prog, "drive")
    for bar, chord in enumerate(prog):
        base = bar * 16
        nxt = CHORDS[prog[(bar + 1) % 4]][0]
        # hold the note of row 12 and glide from it to the next bar's root
        p.cells[base + 13][CH_BASS] = [0, 0, 0, 0, 0]
        p.cells[base + 14][CH_BASS] = [0, 0, 0, 0, 0]
        p.cells[base + 15][CH_BASS] = [0, 0, 0, 0, 0]
        p.put(base + 14, CH_BASS, note(nxt), 0, 0, fx("3"), 0x18)
        p.put(base + 15, CH_BASS, KEY_OFF, 0, 0, fx("3"), 0x18)


# --- pads ------------------------------------------------------------------

def pads(p, prog, level=24, style="plain", swell=False):
    for bar, chord in enumerate(prog):
        base = bar * 16
        for k, (ch, n) in enumerate(zip((CH_PAD1, CH_PAD2, CH_PAD3), CHORDS[chord][1])):
            v = level - 14 if (swell and bar == 0) else level
            if ch == CH_PAD3:
                # the top voice sits a few hundredths of a semitone sharp for width
                p.put(base, ch, note(n), PAD, vol(v), fx("X"), 0x13)
            else:
                p.put(base, ch, note(n), PAD, vol(v))
            if style == "tremolo" and ch != CH_PAD3:
                for r in range(1, 14):
                    p.put(base + r, ch, 0, 0, 0, fx("7"), 0x43)
            if swell and bar == 0:
                for r in (1, 2, 3):
                    if ch == CH_PAD3:
                        p.put(base + r, ch, 0, 0, 0x71)      # volume column slide, every tick
                    else:
                        p.put(base + r, ch, 0, 0, 0, fx("A"), 0x10)
            p.put(base + 14, ch, KEY_OFF)


def pads_fade(p, ch_list=(CH_PAD1, CH_PAD2, CH_PAD3), rows=range(56, 62)):
    for ch in ch_list:
        for r in rows:
            if not p.has_effect(r, ch):
                p.put(r, ch, 0, 0, 0, fx("A"), 0x02)


# --- chip arpeggios -------------------------------------------------------

def arps(p, prog, pan_moves=False, octave=0):
    """Chip arpeggios, one chord a bar, alternating sides; `pan_moves` drifts them across."""
    for bar, chord in enumerate(prog):
        base = bar * 16
        root = CHORDS[chord][2]
        if octave:
            root = octave_up(root)
        param = CHORDS[chord][3]
        pan = 0xC5 if bar % 2 == 0 else 0xCB
        p.put(base, CH_ARP, note(root), ARP, pan, fx("0"), param)
        for r in range(1, 16):
            v = 0
            if pan_moves:
                v = 0xE2 if bar % 2 == 0 else 0xD2
            if r == 15:
                p.put(base + r, CH_ARP, KEY_OFF, 0, v, fx("0"), param)
            else:
                p.put(base + r, CH_ARP, 0, 0, v, fx("0"), param)


# --- melodies --------------------------------------------------------------

def parse_melody(text):
    """Tokens 'NOTE:ROWS[flags]' or '-:ROWS' (rest). Flags: ~ glide into the note,
    s keep gliding while fading, v vibrato while held, f vibrato and fade, a octave chirp
    arpeggio."""
    events = []
    row = 0
    for token in text.split():
        name, rest = token.split(":")
        length = int("".join(c for c in rest if c.isdigit()))
        flags = "".join(c for c in rest if not c.isdigit())
        if name != "-":
            events.append((row, name, length, flags))
        row += length
    if row != 64:
        raise ValueError(f"melody of {row} rows: {text}")
    return events


def melody(p, pair, ins, text, level=48, vibrato=0x53, echo_pair=None, echo_level=18, glide_speed=0x10):
    """Writes a melody onto two channels in turn. A note is released (key-off) on the row where
    the next note starts on the other channel, or at the start of a rest; a note marked ~ glides
    from the previous note on the same channel instead of starting a new one."""
    events = parse_melody(text)
    turn = 1
    for i, (row, name, length, flags) in enumerate(events):
        glide = "~" in flags and i > 0
        if not glide:
            turn ^= 1
        ch = pair[turn]
        nxt = events[i + 1] if i + 1 < len(events) else None
        next_glides = nxt is not None and "~" in nxt[3]
        if glide:
            p.put(row, ch, note(name), 0, 0, fx("3"), glide_speed)
            p.put(row + 1, ch, 0, 0, 0, fx("3"), glide_speed)
            first_free = row + 2
        else:
            p.put(row, ch, note(name), ins, vol(level))
            first_free = row + 1
            if "a" in flags:
                p.put(row, ch, 0, 0, 0, fx("0"), 0x0C)
        end = row + length
        for r in range(first_free, min(end, ROWS)):
            if "s" in flags:
                p.put(r, ch, 0, 0, 0, fx("5"), 0x03)
            elif "v" in flags and r >= row + 2:
                p.put(r, ch, 0, 0, 0, fx("4"), vibrato)
            elif "f" in flags and r >= row + 2:
                p.put(r, ch, 0, 0, 0, fx("6"), 0x02)
            elif "a" in flags:
                p.put(r, ch, 0, 0, 0, fx("0"), 0x0C)
        if not next_glides:
            p.put(min(end, ROWS - 1), ch, KEY_OFF)
    if echo_pair is not None:
        for src, dst in zip(pair, echo_pair):
            echo(p, src, dst, level=echo_level, pan=0x50 if dst == echo_pair[0] else 0xB0)


def echo(p, src, dst, level, pan, delay=3):
    """A quieter copy of a channel, `delay` rows later, placed to one side."""
    for r in range(ROWS - delay):
        n, ins, v, e, par = p.cells[r][src]
        target = r + delay
        if e == fx("3"):
            p.put(target, dst, n, 0, 0, e, par)
        elif n == KEY_OFF:
            p.put(target, dst, KEY_OFF)
        elif n:
            p.put(target, dst, n, ins, vol(level), fx("8"), pan)
    # whatever still sounds when the pattern ends is released on its last row
    last = p.cells[ROWS - 1][dst]
    if last[0] == 0:
        for r in range(ROWS - 2, -1, -1):
            n = p.cells[r][dst][0]
            if n == KEY_OFF:
                break
            if n:
                p.put(ROWS - 1, dst, KEY_OFF)
                break


LEAD_A1 = ("E5:4 D5:2 C5:2 D5:2 E5:2 A4:4 "
           "C5:4 F5:4 E5:2 D5:2 C5:4 "
           "E5:2 G5:4 E5:2 C5:4 D5:2 E5:2 "
           "D5:8v B4:2 G4:2 B4:2 D5:2")
LEAD_A2 = ("A5:4 G5:2 E5:2 G5:2 A5:2 C6:4 "
           "A5:6v G5:2 F5:4 E5:2 F5:2 "
           "G5:4 E5:4 C5:2 D5:2 E5:4 "
           "D5:2 E5:2 D5:2 B4:2 G4:2 A4:6~")
LEAD_B1 = ("A4:2 C5:2 F5:4 E5:2 F5:2 A5:4 "
           "G5:6v F5:2 E5:2 D5:2 B4:4 "
           "E5:2 G5:2 B5:4 A5:2 G5:2 E5:4 "
           "A5:12f -:4")
LEAD_B2 = ("C6:4 A5:4 F5:4 C5:4 "
           "D5:2 G5:4~ B5:4 A5:2 G5:4 "
           "G5:4 E5:2 B4:2 E5:4 G5:4 "
           "A5:6v C6:2~ B5:2 A5:6f")
LEAD_D2 = ("D5:14v -:2 "
           "E5:14v -:2 "
           "F5:8v A5:8v "
           "G#5:12v B5:4~s")
BELL_D = ("F5:4 A5:4 D6:8 "
          "C6:4 B5:4 A5:4 E5:4 "
          "F5:4 A5:4 C6:4 A5:4 "
          "G#5:8 B5:4 E6:4")
BELL_A = ("-:2 E6:2 C6:2 A5:2 E6:2 C6:2 A5:4 "
          "-:2 F6:2 C6:2 A5:2 F6:2 C6:2 A5:4 "
          "-:2 G6:2 E6:2 C6:2 G6:2 E6:2 C6:4 "
          "-:2 D6:2 B5:2 G5:2 D6:2 B5:2 G5:4")
CHIP_C1 = ("A5:2 E5:2 A5:2 C6:2 B5:2 A5:2 E5:4a "
           "F5:2 A5:2 C6:4 A5:2 F5:2 C6:4a "
           "E5:2 G5:2 C6:2 E6:2 D6:4 C6:4v "
           "B5:4 G5:2 D5:2 A5:4~ B5:4")
CHIP_C2 = ("A5:2 E5:2 A5:2 C6:2 B5:2 A5:2 E6:4a "
           "F6:4 E6:2 C6:2 A5:4 C6:4a "
           "E6:2 D6:2 C6:2 G5:2 E6:4~ G6:4v "
           "D6:4 B5:2 G5:2 B5:4 D6:4a")
LEAD_C2 = ("E5:16v "
           "F5:16v "
           "G5:16v "
           "D5:8v B4:8v")


def wind_riser(p, start=32):
    """A noise riser: the wind sound bending upwards until the next section."""
    p.put(start, CH_FX, note("C4"), WIND, vol(40))
    for r in range(start + 1, 63):
        p.put(r, CH_FX, 0, 0, 0, fx("1"), 0x03)
    p.put(63, CH_FX, KEY_OFF, 0, 0, fx("1"), 0x03)


def wind_sweep(p):
    """A slow noise sweep drifting across the stereo field (intro)."""
    p.put(0, CH_FX, note("G3"), WIND, vol(34), fx("G"), 0x0C)
    for r in range(8, 24):
        p.put(r, CH_FX, 0, 0, 0, fx("P"), 0x20)
    for r in range(24, 40):
        p.put(r, CH_FX, 0, 0, 0, fx("P"), 0x03)
    p.put(40, CH_FX, 0, 0, 0, fx("K"), 0x00)


# ---------------------------------------------------------------------------
# The song
# ---------------------------------------------------------------------------

def compose():
    pats = []

    def new(name):
        p = Pattern(name)
        pats.append(p)
        return p

    # 0: intro - pads and a noise sweep while the global volume comes up; arps join in bar 3
    p = new("intro 1")
    p.put(0, CH_KICK, 0, 0, 0, fx("F"), SPEED)
    p.put(0, CH_SNARE, 0, 0, 0, fx("F"), BPM)
    for r in range(2, 24, 2):
        p.put(r, CH_KICK, 0, 0, 0, fx("H"), 0x10)
    wind_sweep(p)
    pads(p, PROG_A, 24, swell=True)
    arps(p, ["Am", "F", "C", "G"])
    for r in range(0, 32):
        p.cells[r][CH_ARP] = [0, 0, 0, 0, 0]
    for r in range(48, 64, 2):
        p.put(r, CH_HAT, note("C4"), HAT, vol(8 + (r - 48)), fx("8"), 0x98 if r % 4 else 0x68)

    # 1: intro 2 (also the song's last position, leading back to position 2)
    p = new("intro 2")
    drums(p, "four", hats=True)
    p.put(0, CH_KICK, 0, 0, 0, fx("F"), SPEED)
    p.put(0, CH_SNARE, 0, 0, 0, fx("F"), BPM)
    for ch in LEAD_PAIR + ECHO_PAIR + SOLO_PAIR:
        p.put(0, ch, KEY_OFF)
    p.put(0, CH_FX, KEY_OFF, 0, 0, fx("G"), 0x40)
    bass(p, PROG_A, "intro")
    pads(p, PROG_A, 24)
    arps(p, PROG_A)
    build_roll(p)
    wind_riser(p, 32)

    # 2: A1 (restart position) - full beat, no lead
    p = new("A1")
    drums(p, "full", crash=True)
    bass(p, PROG_A)
    pads(p, PROG_A, 22)
    arps(p, PROG_A)

    # 3: A2 - lead phrase 1
    p = new("A2")
    drums(p, "full")
    bass(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A)
    melody(p, LEAD_PAIR, LEAD, LEAD_A1, 54, echo_pair=ECHO_PAIR)

    # 4: A3 - lead phrase 2
    p = new("A3")
    drums(p, "full", fill="short")
    bass(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A)
    melody(p, LEAD_PAIR, LEAD, LEAD_A2, 54, echo_pair=ECHO_PAIR)

    # 5: B1
    p = new("B1")
    drums(p, "full", crash=True)
    bass(p, PROG_B)
    pads(p, PROG_B, 22)
    arps(p, PROG_B, pan_moves=True)
    melody(p, LEAD_PAIR, LEAD, LEAD_B1, 54, echo_pair=ECHO_PAIR)

    # 6: B2 - ends with a roll and a bass dive
    p = new("B2")
    drums(p, "full", fill="roll")
    bass(p, PROG_B, drop=True)
    pads(p, PROG_B, 22)
    arps(p, PROG_B, pan_moves=True)
    melody(p, LEAD_PAIR, LEAD, LEAD_B2, 54, echo_pair=ECHO_PAIR)

    # 7: breakdown - no kick, trembling pads, bell line. The two breakdown patterns ease off to
    # 123 BPM; with them the looped part of the song (positions 2 to 15) also lasts a whole number
    # of the output's 884-frame blocks, so every pass through it renders identically.
    p = new("D1")
    p.put(0, CH_KICK, 0, 0, 0, fx("F"), BREAKDOWN_BPM)
    drums(p, "light", crash=True)
    bass(p, PROG_D, "long")
    pads(p, PROG_D, 26, style="tremolo")
    melody(p, SOLO_PAIR, BELL, BELL_D, 38)

    # 8: breakdown build - held lead, riser and snare build
    p = new("D2")
    drums(p, "four")
    bass(p, PROG_D, "intro")
    pads(p, PROG_D, 24)
    arps(p, PROG_D, octave=1)
    melody(p, LEAD_PAIR, LEAD, LEAD_D2, 50, vibrato=0x64, echo_pair=ECHO_PAIR)
    build_roll(p)
    wind_riser(p, 32)

    # 9: A4 - lead phrase 1 with the bell answering
    p = new("A4")
    drums(p, "full", crash=True)
    p.put(0, CH_KICK, 0, 0, 0, fx("F"), BPM)
    bass(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A)
    melody(p, LEAD_PAIR, LEAD, LEAD_A1, 54, echo_pair=ECHO_PAIR)
    melody(p, SOLO_PAIR, BELL, BELL_A, 24)

    # 10: A5
    p = new("A5")
    drums(p, "full", fill="short")
    bass(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A)
    melody(p, LEAD_PAIR, LEAD, LEAD_A2, 54, echo_pair=ECHO_PAIR)
    melody(p, SOLO_PAIR, BELL, BELL_A, 24)

    # 11: C1 - chip solo over gliding bass
    p = new("C1")
    drums(p, "full", crash=True)
    bass_glides(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A, pan_moves=True)
    melody(p, SOLO_PAIR, CHIPLEAD, CHIP_C1, 30, vibrato=0x62, echo_pair=ECHO_PAIR, echo_level=16, glide_speed=0x20)

    # 12: C2 - chip solo with the lead holding long notes beneath
    p = new("C2")
    drums(p, "full", fill="short")
    bass_glides(p, PROG_A)
    pads(p, PROG_A, 20)
    arps(p, PROG_A, pan_moves=True)
    melody(p, SOLO_PAIR, CHIPLEAD, CHIP_C2, 30, vibrato=0x62, echo_pair=ECHO_PAIR, echo_level=16, glide_speed=0x20)
    melody(p, LEAD_PAIR, LEAD, LEAD_C2, 30, vibrato=0x42)

    # 13: B3
    p = new("B3")
    drums(p, "full", crash=True)
    bass(p, PROG_B)
    pads(p, PROG_B, 22)
    arps(p, PROG_B, pan_moves=True)
    melody(p, LEAD_PAIR, LEAD, LEAD_B1, 54, echo_pair=ECHO_PAIR)

    # 14: B4 - pads fade, roll back into the intro groove
    p = new("B4")
    drums(p, "full", fill="roll")
    bass(p, PROG_B)
    pads(p, PROG_B, 22)
    pads_fade(p)
    arps(p, PROG_B, pan_moves=True)
    melody(p, LEAD_PAIR, LEAD, LEAD_B2, 54, echo_pair=ECHO_PAIR)

    orders = list(range(15)) + [1]
    return pats, orders


# ---------------------------------------------------------------------------
# XM writer
# ---------------------------------------------------------------------------

def fixed(text, size):
    raw = text.encode("ascii")[:size]
    return raw + b"\0" * (size - len(raw))


def pack_pattern(p):
    out = bytearray()
    for row in p.cells:
        for n, ins, v, e, par in row:
            fields = (n, ins, v, e, par)
            mask = sum(1 << i for i, f in enumerate(fields) if f)
            if mask == 0x1F:
                out += bytes(fields)
            else:
                out.append(0x80 | mask)
                out += bytes(f for f in fields if f)
    return bytes(out)


def delta_bytes(sample):
    frames = sample.frames()
    out = bytearray()
    prev = 0
    if sample.bits == 16:
        for f in frames:
            out += struct.pack("<h", ((f - prev + 32768) % 65536) - 32768)
            prev = f
    else:
        for f in frames:
            out += struct.pack("<b", ((f - prev + 128) % 256) - 128)
            prev = f
    return bytes(out)


def envelope_bytes(points):
    pts = list(points)[:12]
    out = bytearray()
    for x, y in pts + [(0, 0)] * (12 - len(pts)):
        out += struct.pack("<HH", x, y)
    return bytes(out)


def instrument_bytes(inst):
    s = inst.sample
    header_size = 263
    vol_type = 0
    if len(inst.vol_env) >= 2:
        vol_type = 1 | (2 if inst.vol_sustain is not None else 0) | (4 if inst.vol_loop else 0)
    pan_type = 0
    if len(inst.pan_env) >= 2:
        pan_type = 1 | (2 if inst.pan_sustain is not None else 0) | (4 if inst.pan_loop else 0)
    vl = inst.vol_loop or (0, 0)
    pl = inst.pan_loop or (0, 0)
    vib_type, vib_sweep, vib_depth, vib_rate = inst.vibrato
    head = bytearray()
    head += struct.pack("<I", header_size)
    head += fixed(inst.name, 22)
    head += bytes([0])
    head += struct.pack("<H", 1)
    head += struct.pack("<I", 40)
    head += bytes(96)                             # every note plays sample 0
    head += envelope_bytes(inst.vol_env)
    head += envelope_bytes(inst.pan_env)
    head += bytes([len(inst.vol_env), len(inst.pan_env),
                   inst.vol_sustain or 0, vl[0], vl[1],
                   inst.pan_sustain or 0, pl[0], pl[1],
                   vol_type, pan_type, vib_type, vib_sweep, vib_depth, vib_rate])
    head += struct.pack("<H", inst.fadeout)
    head += bytes(header_size - len(head))

    width = 2 if s.bits == 16 else 1
    length = len(s.data)
    if s.loop:
        loop_start, loop_len = s.loop
        assert loop_start + loop_len <= length
        kind = 2 if s.pingpong else 1
    else:
        loop_start, loop_len, kind = 0, 0, 0
    if s.bits == 16:
        kind |= 0x10
    sh = bytearray()
    sh += struct.pack("<III", length * width, loop_start * width, loop_len * width)
    sh += struct.pack("<Bb", s.volume, s.finetune)
    sh += bytes([kind, s.panning])
    sh += struct.pack("<bB", s.relative_note, 0)
    sh += fixed(s.name, 22)
    assert len(sh) == 40
    return bytes(head) + bytes(sh) + delta_bytes(s)


def write_xm(path, patterns, orders, instruments, title="zorb#01", restart=RESTART):
    out = bytearray()
    out += b"Extended Module: "
    out += fixed(title, 20)
    out += b"\x1a"
    out += fixed("quillon make_music", 20)
    out += struct.pack("<H", 0x0104)
    header = bytearray()
    header += struct.pack("<HHHHHHHH", len(orders), restart, CHANNELS, len(patterns), len(instruments),
                          1, SPEED, BPM)
    header += bytes(orders) + bytes(256 - len(orders))
    out += struct.pack("<I", 4 + len(header))
    out += header
    for p in patterns:
        data = pack_pattern(p)
        assert len(data) < 65536
        out += struct.pack("<IBHH", 9, 0, p.rows, len(data))
        out += data
    for inst in instruments:
        out += instrument_bytes(inst)
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


# ---------------------------------------------------------------------------
# The example content folder's module
# ---------------------------------------------------------------------------

EXAMPLE_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "content", "module.xm")
# Its instruments, numbered as in the list compose_example returns.
EX_ARP, EX_LEAD, EX_HAT, EX_BELL = range(1, 5)
EXAMPLE_LEAD = ("A5:2 E5:2 A5:2 C6:2 B5:2 A5:2 E5:4a "
                "F5:2 A5:2 C6:4 A5:2 F5:2 C6:4a "
                "E5:2 G5:2 C6:2 E6:2 D6:4 C6:4v "
                "B5:4 G5:2 D5:2 B5:8v")


def example_instruments():
    bell, bell_loop = make_bell()
    return [
        InstrumentDef("chip arp", SampleDef("chip square", make_square(0.5), 8, loop=(0, 512), volume=20),
                      [(0, 0), (1, 64), (7, 30), (13, 64)], vol_loop=(1, 3), fadeout=5000),
        InstrumentDef("chip lead", SampleDef("chip pulse", make_square(0.25), 8, loop=(0, 512), volume=30),
                      [(0, 0), (1, 64), (10, 48)], vol_sustain=2, fadeout=4096, vibrato=(0, 12, 5, 28)),
        InstrumentDef("closed hat", SampleDef("closed hat", make_hat(66, 1560, 0.016, rate_for(17)), 8, volume=30,
                                              relative_note=17),
                      [(0, 64), (3, 36), (8, 0)], fadeout=2048),
        InstrumentDef("bell", SampleDef("bell", [v * 0.8 for v in bell], 8, loop=bell_loop, pingpong=True,
                                        volume=30),
                      [(0, 64), (4, 50), (40, 18), (120, 0)], fadeout=600, pan_env=[(0, 36), (60, 28)]),
    ]


def example_pattern(name, prog, lead=False, bells=False):
    p = Pattern(name)
    for bar, chord in enumerate(prog):
        base = bar * 16
        root, param = CHORDS[chord][2], CHORDS[chord][3]
        p.put(base, CH_ARP, note(root), EX_ARP, 0xC5 if bar % 2 == 0 else 0xCB, fx("0"), param)
        for r in range(1, 16):
            p.put(base + r, CH_ARP, KEY_OFF if r == 15 else 0, 0, 0, fx("0"), param)
        p.put(base, CH_BASS, note(octave_up(CHORDS[chord][0])), EX_ARP, vol(40))
        p.put(base + 12, CH_BASS, KEY_OFF)
        for r in range(0, 16, 2):
            p.put(base + r, CH_HAT, note("C4"), EX_HAT, vol(40 if r % 4 == 2 else 24), fx("8"),
                  0x98 if r % 4 == 2 else 0x68)
        if bells:
            p.put(base + 8, CH_SOLO, note(octave_up(CHORDS[chord][2])), EX_BELL, vol(28))
    if lead:
        melody(p, LEAD_PAIR, EX_LEAD, EXAMPLE_LEAD, 40, vibrato=0x62, echo_pair=ECHO_PAIR, echo_level=14)
    return p


def compose_example():
    """Four patterns over the A-minor progression: arpeggios and hats, then the lead, then bells."""
    patterns = [
        example_pattern("intro", PROG_A),
        example_pattern("lead", PROG_A, lead=True),
        example_pattern("bells", PROG_B, bells=True),
        example_pattern("lead and bells", PROG_A, lead=True, bells=True),
    ]
    return patterns, [0, 1, 2, 3]


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--example":
        path = sys.argv[2] if len(sys.argv) > 2 else EXAMPLE_PATH
        patterns, orders = compose_example()
        size = write_xm(path, patterns, orders, example_instruments(), "quillon example", 0)
        print(f"{os.path.normpath(path)}: {size} bytes, {len(patterns)} patterns, "
              f"{len(patterns) * ROWS * SPEED * 2.5 / BPM:.2f} s per pass")
        return
    path = sys.argv[1] if len(sys.argv) > 1 else OUT_PATH
    samples = build_samples()
    instruments = build_instruments(samples)
    patterns, orders = compose()
    size = write_xm(path, patterns, orders, instruments)
    seconds = 0.0
    for position, o in enumerate(orders):
        bpm = BREAKDOWN_BPM if position in (7, 8) else BPM
        seconds += patterns[o].rows * SPEED * 2.5 / bpm
    print(f"{os.path.normpath(path)}: {size} bytes, {len(patterns)} patterns, {len(orders)} positions "
          f"(restart at {RESTART}), {len(instruments)} instruments, {seconds:.2f} s per pass")


if __name__ == "__main__":
    main()
