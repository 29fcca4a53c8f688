#!/usr/bin/python3
"""Which track is heard when, and where an effect sounds, in a recording of the game.

    soundTimeline.py RECORDING.wav NAME=TRACK.wav ... --effect NAME=EFFECT.wav ...

All files are 16-bit PCM mono WAV at one rate. The recording is cut into windows
(0.5 s every 0.25 s); each window is matched against every track by normalised
cross-correlation (coarse on a low-passed quarter-rate copy, then to the sample
at the full rate). A window is labelled with the best track when that match is
at least 0.9 and 0.05 above every other track's, else "-". Whatever the matched
track leaves over (the residual) is searched for each effect the same way.
Output, one line each:

    window START BEST SCORE NAME=SCORE ...
    effect NAME TIME SCORE          (every place the effect matches at least 0.7)
"""

import struct
import sys

import numpy as np

WINDOW, HOP = 0.5, 0.25
DECIMATE = 4
TRACK_MATCH, MARGIN, EFFECT_MATCH = 0.9, 0.05, 0.7


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("%s: not a RIFF WAVE file" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit("%s: no fmt or data chunk" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag not in (1, 0xFFFE) or bits != 16 or channels != 1:
        sys.exit("%s: format %d, %d channels, %d bits: want 16-bit PCM mono" % (path, tag, channels, bits))
    x = np.frombuffer(samples[:len(samples) // 2 * 2], dtype="<i2").astype(np.float64) / 32768.0
    return rate, x


def low_pass(x):
    n = np.arange(-48, 49)
    h = np.sinc(n * 0.8 / DECIMATE) * np.hamming(len(n))
    return np.convolve(x, h / h.sum(), mode="same")[::DECIMATE]


def sliding_energy(x, width):
    c = np.concatenate(([0.0], np.cumsum(x * x)))
    return c[width:] - c[:-width]


class Reference:
    """A track (wrapped round by one window, since tracks loop) ready for matching."""

    def __init__(self, name, x, width):
        self.name = name
        self.full = np.concatenate((x, x[:width]))
        self.coarse = low_pass(self.full)
        w = (width + DECIMATE - 1) // DECIMATE   # the length of a low-passed window
        self.size = 1 << int(np.ceil(np.log2(len(self.coarse) + w)))
        self.spectrum = np.fft.rfft(self.coarse, self.size)
        floor = 1e-4 * np.mean(self.coarse ** 2) * w
        self.energy = sliding_energy(self.coarse, w) + floor

    def match(self, window, coarse):
        """(score, full-rate offset) of the best place for `window` in the track."""
        corr = np.fft.irfft(self.spectrum * np.conj(np.fft.rfft(coarse, self.size)), self.size)
        corr = corr[:len(self.energy)] / (np.sqrt(self.energy) * (np.linalg.norm(coarse) or 1.0))
        best, where = -1.0, 0
        for o in np.argpartition(corr, -3)[-3:]:
            for d in range(-2 * DECIMATE, 2 * DECIMATE + 1):
                off = int(o) * DECIMATE + d
                if off < 0 or off + len(window) > len(self.full):
                    continue
                seg = self.full[off:off + len(window)]
                s = float(np.dot(window, seg) / ((np.linalg.norm(window) * np.linalg.norm(seg)) or 1.0))
                if s > best:
                    best, where = s, off
        return best, where


def effect_places(residual, template):
    """Normalised correlation of the template at every place in the residual."""
    n = len(template)
    if len(residual) < n:
        return np.zeros(0)
    size = 1 << int(np.ceil(np.log2(len(residual) + n)))
    num = np.fft.irfft(np.fft.rfft(residual, size) * np.conj(np.fft.rfft(template, size)), size)[:len(residual) - n + 1]
    norm = np.linalg.norm(template)
    floor = 1e-3 * norm * norm   # a residual far below the effect's level matches nothing
    return num / (norm * np.sqrt(sliding_energy(residual, n) + floor))


def main(argv):
    recording, tracks, effects = None, [], []
    args = iter(argv)
    for a in args:
        if a == "--effect":
            effects.append(next(args).split("=", 1))
        elif "=" in a:
            tracks.append(a.split("=", 1))
        else:
            recording = a
    if recording is None or not tracks:
        sys.exit(__doc__)
    rate, rec = read_wav(recording)
    width, hop = int(WINDOW * rate), int(HOP * rate)
    refs = []
    for name, path in tracks:
        r, x = read_wav(path)
        if r != rate:
            sys.exit("%s: %d Hz, the recording %d Hz" % (path, r, rate))
        refs.append(Reference(name, x, width))
    templates = []
    for name, path in effects:
        r, x = read_wav(path)
        if r != rate:
            sys.exit("%s: %d Hz, the recording %d Hz" % (path, r, rate))
        templates.append((name, x))

    found = {name: [] for name, _ in templates}
    for start in range(0, len(rec) - width + 1, hop):
        window = rec[start:start + width]
        if np.sqrt(np.mean(window ** 2)) < 1e-4:
            print("window %.2f silence 0" % (start / rate))
            residual = window
        else:
            coarse = low_pass(window)
            scores = [(ref.match(window, coarse), ref) for ref in refs]
            (score, off), ref = max(scores, key=lambda s: s[0][0])
            runner_up = max([s[0] for s, r in scores if r is not ref] or [0.0])
            matched = score >= TRACK_MATCH and score - runner_up >= MARGIN
            label = ref.name if matched else "-"
            print("window %.2f %s %.3f %s" % (start / rate, label, score,
                                              " ".join("%s=%.3f" % (r.name, s[0]) for s, r in scores)))
            residual = window
            if matched:
                seg = ref.full[off:off + width]
                residual = window - seg * (np.dot(window, seg) / (np.dot(seg, seg) or 1.0))
        for name, template in templates:
            places = effect_places(residual, template)
            for i in np.nonzero(places >= EFFECT_MATCH)[0]:
                found[name].append(((start + int(i)) / rate, float(places[i])))
    for name, hits in found.items():
        # One line per sounding: the best place among hits less than a tenth of a second apart.
        hits.sort()
        groups = []
        for t, s in hits:
            if groups and t - groups[-1][-1][0] < 0.1:
                groups[-1].append((t, s))
            else:
                groups.append([(t, s)])
        for g in groups:
            t, s = max(g, key=lambda h: h[1])
            print("effect %s %.3f %.3f" % (name, t, s))


if __name__ == "__main__":
    main(sys.argv[1:])
