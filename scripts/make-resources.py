#!/usr/bin/python3
"""Makes the game's images (PNG) and sounds (16-bit PCM CAF) in game/Resources/.

Everything is drawn and synthesised here from numbers, with the Python standard
library only (zlib and struct write the files), so the output is ours and the
same on every run. The files are committed; run this again after a change:

    /usr/bin/python3 scripts/make-resources.py [--images] [--sounds] [--out DIR]
"""

import argparse
import array
import math
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "game", "Resources")

# Layout shared with skin.xml: the window and the board.
WIDTH, HEIGHT = 960, 640
STONE_AREA = (112, 90, 736, 460)          # left, top, width, height
STONE_COLOURS = [(0.94, 0.47, 0.47), (0.47, 0.94, 0.47), (0.47, 0.47, 0.94),
                 (0.94, 0.47, 0.94), (0.94, 0.94, 0.47), (0.47, 0.94, 0.94)]


# ---------------------------------------------------------------- PNG

def _png_chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


def write_png(path, width, height, rows, channels):
    """rows: one bytes object per row, `channels` (3 or 4) bytes per pixel, 8 bits."""
    colour_type = {3: 2, 4: 6}[channels]
    raw = bytearray()
    previous = bytes(width * channels)
    for row in rows:
        up = bytes((a - b) & 0xFF for a, b in zip(row, previous))
        # Whichever filter leaves the smaller absolute sum (the usual heuristic).
        cost_none = sum(v if v < 128 else 256 - v for v in row)
        cost_up = sum(v if v < 128 else 256 - v for v in up)
        if cost_up < cost_none:
            raw.append(2)
            raw += up
        else:
            raw.append(0)
            raw += row
        previous = row
    data = b"\x89PNG\r\n\x1a\n"
    data += _png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += _png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += _png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hex_colour(h):
    return ((h >> 16 & 255) / 255.0, (h >> 8 & 255) / 255.0, (h & 255) / 255.0)


class Image:
    """Straight (not premultiplied) RGBA in floats 0..1."""

    def __init__(self, width, height, colour=(0.0, 0.0, 0.0), alpha=0.0):
        self.width, self.height = width, height
        n = width * height
        self.r = array.array("d", [colour[0]]) * n
        self.g = array.array("d", [colour[1]]) * n
        self.b = array.array("d", [colour[2]]) * n
        self.a = array.array("d", [alpha]) * n

    def blend(self, x, y, colour, alpha):
        """Source-over of one pixel."""
        if alpha <= 0.0 or x < 0 or y < 0 or x >= self.width or y >= self.height:
            return
        i = y * self.width + x
        da = self.a[i]
        out = alpha + da * (1 - alpha)
        if out <= 0:
            return
        k = alpha / out
        self.r[i] += (colour[0] - self.r[i]) * k
        self.g[i] += (colour[1] - self.g[i]) * k
        self.b[i] += (colour[2] - self.b[i]) * k
        self.a[i] = out

    def shade(self, box, fn):
        """fn(x + 0.5, y + 0.5) -> (colour, alpha) or None, blended over the box's pixels."""
        x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                res = fn(x + 0.5, y + 0.5)
                if res:
                    self.blend(x, y, res[0], res[1])

    def save(self, path, with_alpha=True):
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                i = y * self.width + x
                row.append(int(clamp(self.r[i]) * 255 + 0.5))
                row.append(int(clamp(self.g[i]) * 255 + 0.5))
                row.append(int(clamp(self.b[i]) * 255 + 0.5))
                if with_alpha:
                    row.append(int(clamp(self.a[i]) * 255 + 0.5))
            rows.append(bytes(row))
        write_png(path, self.width, self.height, rows, 4 if with_alpha else 3)


def rounded_rect_sdf(px, py, cx, cy, hx, hy, radius):
    """Signed distance to a rounded rectangle (centre, half sizes); negative inside."""
    qx = abs(px - cx) - hx + radius
    qy = abs(py - cy) - hy + radius
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - radius


def rounded_rect_normal(px, py, cx, cy, hx, hy, radius):
    """Outward direction of the nearest edge of a rounded rectangle."""
    qx = abs(px - cx) - hx + radius
    qy = abs(py - cy) - hy + radius
    sx = 1.0 if px >= cx else -1.0
    sy = 1.0 if py >= cy else -1.0
    if qx > 0 and qy > 0:
        d = math.hypot(qx, qy) or 1.0
        return sx * qx / d, sy * qy / d
    return (sx, 0.0) if qx > qy else (0.0, sy)


def fill_rounded(img, box, radius, colour_at, alpha=1.0):
    """A rounded rectangle (l, t, r, b), antialiased; colour_at(x, y) gives its colour."""
    l, t, r, b = box
    cx, cy, hx, hy = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2

    def fn(x, y):
        d = rounded_rect_sdf(x, y, cx, cy, hx, hy, radius)
        cover = clamp(0.5 - d)
        return (colour_at(x, y), cover * alpha) if cover > 0 else None
    img.shade((l - 1, t - 1, r + 1, b + 1), fn)


def soft_disc(img, cx, cy, radius, colour, alpha, blur):
    def fn(x, y):
        d = math.hypot(x - cx, y - cy) - radius
        cover = 1.0 - smooth(-blur, blur, d)
        return (colour, cover * alpha) if cover > 0 else None
    img.shade((cx - radius - blur, cy - radius - blur, cx + radius + blur, cy + radius + blur), fn)


# ---------------------------------------------------------------- images

def stone_pixel(x, y, size):
    """The light grey stone that the board tints per colour: a bevelled, glossy rounded square."""
    c = size / 2.0
    half = size / 2.0 - size * 0.045
    radius = size * 0.24
    d = rounded_rect_sdf(x, y, c, c, half, half, radius)
    cover = clamp(0.5 - d * (128.0 / size))
    if cover <= 0:
        return (0.9, 0.9, 0.9), 0.0
    band = clamp(-d / (size * 0.11))                   # 0 at the edge, 1 on the face
    nx, ny = rounded_rect_normal(x, y, c, c, half, half, radius)
    light = -(nx * -0.62 + ny * -0.78)                 # lit from the top left
    lum = 0.80 + 0.14 * (1 - y / size)
    lum += (1 - band) * 0.30 * -light
    lum -= 0.12 * smooth(0.55, 1.0, math.hypot(x - c, y - c) / (size * 0.62))
    # Gloss: a soft ellipse high on the face.
    gx, gy = (x - size * 0.40) / (size * 0.30), (y - size * 0.28) / (size * 0.16)
    gloss = (1 - smooth(0.4, 1.0, math.hypot(gx, gy))) * 0.55
    lum = clamp(lum)
    v = lum + (1 - lum) * gloss
    rim = smooth(0.0, 1.5, -d)                         # a darker hairline at the rim
    v *= 0.72 + 0.28 * rim
    return (v, v, v), cover


def make_stone(path, size=128):
    img = Image(size, size, (0.9, 0.9, 0.9), 0.0)
    for y in range(size):
        for x in range(size):
            colour, alpha = stone_pixel(x + 0.5, y + 0.5, size)
            i = y * size + x
            img.r[i], img.g[i], img.b[i] = colour
            img.a[i] = alpha
    img.save(path)


def make_title_stones(path):
    """Six tinted stones tumbling in a row, for the title screens."""
    w, h, s = 360, 60, 46
    img = Image(w, h, (1, 1, 1), 0.0)
    stone = [stone_pixel(x + 0.5, y + 0.5, s) for y in range(s) for x in range(s)]
    for k, tint in enumerate(STONE_COLOURS):
        ox = 12 + k * 58
        oy = 7 + int(round(5 * math.sin(k * 1.3)))
        for y in range(s):
            for x in range(s):
                colour, alpha = stone[y * s + x]
                img.blend(ox + x, oy + y, tuple(c * t for c, t in zip(colour, tint)), alpha)
    img.save(path)


def background(path, top, bottom, field=None):
    """A vertical gradient with soft tinted stones in the corners; with `field`, the dark
    rounded well that the stones lie in."""
    img = Image(WIDTH, HEIGHT)
    for y in range(HEIGHT):
        c = mix(top, bottom, y / (HEIGHT - 1))
        for x in range(WIDTH):
            i = y * WIDTH + x
            img.r[i], img.g[i], img.b[i] = c
            img.a[i] = 1.0
    rnd = random.Random(7)
    spots = [(70, 80), (890, 70), (60, 560), (900, 575), (170, 610), (800, 20), (20, 330), (945, 330)]
    for k, (x, y) in enumerate(spots):
        tint = STONE_COLOURS[k % len(STONE_COLOURS)]
        soft_disc(img, x + rnd.uniform(-10, 10), y + rnd.uniform(-10, 10), rnd.uniform(26, 46),
                  tint, 0.20, 18)
    if field:
        l, t, w, h = STONE_AREA
        fill_rounded(img, (l - 9, t - 9 + 3, l + w + 9, t + h + 9 + 3), 13,
                     lambda x, y: (0.0, 0.0, 0.0), 0.18)                        # shadow
        fill_rounded(img, (l - 6, t - 6, l + w + 6, t + h + 6), 10,
                     lambda x, y: mix(field[0], field[1], (y - t) / h))
    img.save(path, with_alpha=False)


def make_bar(path, w, h, top, bottom, glow=None):
    """A side border: a rounded bar with a vertical (or, when taller, horizontal) shade."""
    img = Image(w, h, top, 0.0)
    vertical = h > w
    radius = min(w, h) / 2.0

    def colour_at(x, y):
        t = (x / w) if vertical else (y / h)
        return mix(top, bottom, t)
    fill_rounded(img, (0, 0, w, h), radius, colour_at)
    if glow:
        fill_rounded(img, (1, 1, w - 1, h - 1), radius - 1,
                     lambda x, y: glow, 0.25)
    img.save(path)


def make_arrow(path, w, h, direction, fill, outline):
    """A chevron pointing 'down', 'up', 'left' or 'right'."""
    img = Image(w, h, fill, 0.0)
    # Built pointing down in a (W x H) frame, then mapped.
    W, H = (w, h) if direction in ("down", "up") else (h, w)
    pts = [(2.0, 2.0), (W / 2.0, H - 2.0), (W - 2.0, 2.0), (W / 2.0, H * 0.38)]

    def inside(px, py):
        wn = 0
        for i in range(len(pts)):
            x1, y1 = pts[i]
            x2, y2 = pts[(i + 1) % len(pts)]
            if y1 <= py < y2 or y2 <= py < y1:
                if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                    wn += 1
        return wn % 2 == 1

    def edge_distance(px, py):
        best = 1e9
        for i in range(len(pts)):
            x1, y1 = pts[i]
            x2, y2 = pts[(i + 1) % len(pts)]
            dx, dy = x2 - x1, y2 - y1
            t = clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy))
            best = min(best, math.hypot(px - x1 - t * dx, py - y1 - t * dy))
        return best

    for y in range(h):
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            # Into the down-pointing frame.
            if direction == "down":
                u, v = px, py
            elif direction == "up":
                u, v = px, H - py
            elif direction == "right":
                u, v = py, px
            else:
                u, v = py, H - px
            d = edge_distance(u, v)
            sd = -d if inside(u, v) else d
            cover = clamp(1.0 - sd)
            if cover <= 0:
                continue
            colour = fill if sd < -1.2 else outline
            img.blend(x, y, colour, cover)
    img.save(path)


def make_overlay_corner(path, corner, size=24, radius=20):
    """One corner of the score-entry card: white, its tint comes from the board."""
    img = Image(size, size, (1, 1, 1), 0.0)
    cx = radius if "l" in corner else size - radius
    cy = radius if "t" in corner else size - radius
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            inside_x = (px >= cx) if "l" in corner else (px <= cx)
            inside_y = (py >= cy) if "t" in corner else (py <= cy)
            if inside_x or inside_y:
                cover = 1.0
            else:
                cover = clamp(radius + 0.5 - math.hypot(px - cx, py - cy))
            img.a[y * size + x] = cover
    img.save(path)


def make_plain(path, size=8):
    img = Image(size, size, (1, 1, 1), 1.0)
    img.save(path)


def make_buttons(path):
    """Button states for the 3-slice skins: blue (left column) and orange (right column),
    normal, hovered and pressed at rows 0, 48 and 96; each 128 x 44."""
    img = Image(256, 256, (1, 1, 1), 0.0)
    styles = [
        ((0x5B9BF5, 0x2F64C6, 0x1D438C), (0x73AEFF, 0x3B76DA, 0x21509E), (0x2C5CB4, 0x4479D2, 0x1A3A7A)),
        ((0xFFB44C, 0xF07A1E, 0xB4530C), (0xFFC56B, 0xF88C2E, 0xC0600F), (0xE0701A, 0xF59A40, 0x9E4708)),
    ]
    for col, states in enumerate(styles):
        for row, (top, bottom, edge) in enumerate(states):
            ox, oy = col * 128, row * 48
            t, b, e = hex_colour(top), hex_colour(bottom), hex_colour(edge)
            box = (ox + 1, oy + 1, ox + 127, oy + 43)
            fill_rounded(img, box, 18, lambda x, y: e)
            inner = (ox + 2.5, oy + 2.5, ox + 125.5, oy + 41.5)
            fill_rounded(img, inner, 16.5, lambda x, y, oy=oy: mix(t, b, (y - oy) / 44.0))
            # A light line under the top edge.
            fill_rounded(img, (ox + 12, oy + 3.5, ox + 116, oy + 5), 0.7, lambda x, y: (1, 1, 1), 0.35)
    img.save(path)


def make_images(out):
    folder = os.path.join(out, "images")
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    make_stone(p("stone.png"))
    make_title_stones(p("titleStones.png"))
    make_buttons(p("buttons.png"))
    background(p("background.png"), hex_colour(0xEEF2FA), hex_colour(0xD5DDEC))
    background(p("gameBackground.png"), hex_colour(0xEEF2FA), hex_colour(0xD5DDEC),
               field=(hex_colour(0x2B3552), hex_colour(0x1C2338)))
    grey_top, grey_bottom = hex_colour(0xB3BDD3), hex_colour(0x8E9AB6)
    warm_top, warm_bottom = hex_colour(0xFFC25A), hex_colour(0xF08A24)
    l, t, w, h = STONE_AREA
    make_bar(p("borderH.png"), w, 8, grey_top, grey_bottom)
    make_bar(p("borderHActive.png"), w, 8, warm_top, warm_bottom, glow=(1, 1, 1))
    make_bar(p("borderV.png"), 8, h, grey_top, grey_bottom)
    make_bar(p("borderVActive.png"), 8, h, warm_top, warm_bottom, glow=(1, 1, 1))
    fill, edge = hex_colour(0xF59A2E), hex_colour(0x9C4A06)
    make_arrow(p("arrowDown.png"), 32, 18, "down", fill, edge)
    make_arrow(p("arrowUp.png"), 32, 18, "up", fill, edge)
    make_arrow(p("arrowRight.png"), 18, 32, "right", fill, edge)
    make_arrow(p("arrowLeft.png"), 18, 32, "left", fill, edge)
    for corner in ("tl", "tr", "bl", "br"):
        make_overlay_corner(p("overlay%s.png" % corner.upper()), corner)
    make_plain(p("white.png"))


# ---------------------------------------------------------------- sound

RATE = 22050
TABLE_SIZE = 4096
SINE = array.array("d", (math.sin(2 * math.pi * i / TABLE_SIZE) for i in range(TABLE_SIZE)))


def write_caf(path, samples, rate=RATE):
    """Mono 16-bit little-endian linear PCM in a Core Audio Format file."""
    pcm = array.array("h", (int(max(-1.0, min(1.0, s)) * 32767) for s in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    data = pcm.tobytes()
    out = b"caff" + struct.pack(">HH", 1, 0)
    # desc: rate, 'lpcm', flags (2: little-endian integers), bytes/packet, frames/packet,
    # channels, bits.
    desc = struct.pack(">d4sIIIII", float(rate), b"lpcm", 2, 2, 1, 1, 16)
    out += b"desc" + struct.pack(">q", len(desc)) + desc
    out += b"data" + struct.pack(">q", 4 + len(data)) + struct.pack(">I", 0) + data
    with open(path, "wb") as f:
        f.write(out)


def midi(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


class Track:
    """A mono mix buffer; notes past the end wrap to the start when `loop` is set, so the
    file repeats without a seam."""

    def __init__(self, seconds, loop):
        self.n = int(seconds * RATE)
        self.buf = array.array("d", bytes(8 * self.n))
        self.loop = loop

    def add(self, start, values, gain):
        i0 = int(start * RATE)
        n = self.n
        buf = self.buf
        for k, v in enumerate(values):
            i = i0 + k
            if i >= n:
                if not self.loop:
                    break
                i %= n
            buf[i] += v * gain

    def echo(self, delay, feedback, wet):
        """A feedback delay (run twice round a loop so its tail wraps too)."""
        d = int(delay * RATE)
        src = self.buf
        n = self.n
        line = array.array("d", bytes(8 * n))
        passes = 2 if self.loop else 1
        for _ in range(passes):
            for i in range(n):
                j = i - d
                back = line[j] if j >= 0 else (line[j + n] if self.loop else 0.0)
                line[i] = src[i] + back * feedback
        for i in range(n):
            src[i] += (line[i] - src[i]) * wet

    def normalised(self, peak):
        top = max(max(self.buf), -min(self.buf)) or 1.0
        return [v * peak / top for v in self.buf]


def tone(freq, seconds, attack, decay, harmonics=((1, 1.0),), vibrato=0.0, release=0.02):
    """An additive tone with a quick attack and an exponential decay."""
    n = int(seconds * RATE)
    out = array.array("d", bytes(8 * n))
    for h, amp in harmonics:
        step = freq * h * TABLE_SIZE / RATE
        if freq * h >= RATE / 2:
            continue
        phase = 0.0
        for i in range(n):
            out[i] += SINE[int(phase) & (TABLE_SIZE - 1)] * amp
            phase += step * (1 + vibrato * SINE[int(i * 5.0 * TABLE_SIZE / RATE) & (TABLE_SIZE - 1)])
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    for i in range(n):
        env = math.exp(-i / (decay * RATE)) if decay > 0 else 1.0
        if i < a:
            env *= i / a
        if i > n - r:
            env *= (n - i) / r
        out[i] *= env
    return out


def pad(freqs, seconds):
    """A soft chord: slightly detuned sines with slow swells."""
    n = int(seconds * RATE)
    out = array.array("d", bytes(8 * n))
    for f in freqs:
        for detune in (0.997, 1.003):
            t = tone(f * detune, seconds, 0.0, 0.0, ((1, 1.0), (2, 0.25), (3, 0.08)))
            for i in range(n):
                out[i] += t[i]
    for i in range(n):
        x = i / n
        out[i] *= math.sin(math.pi * x) ** 0.8
    return out


def pluck(freq, seconds=0.7):
    return tone(freq, seconds, 0.004, 0.22, ((1, 1.0), (2, 0.45), (3, 0.2), (4, 0.08)))


def bell(freq, seconds=1.2):
    return tone(freq, seconds, 0.003, 0.45, ((1, 1.0), (2.76, 0.3), (5.4, 0.12)), vibrato=0.002)


def bass(freq, seconds):
    return tone(freq, seconds, 0.01, seconds * 0.8, ((1, 1.0), (2, 0.3)), release=0.05)


def kick():
    n = int(0.28 * RATE)
    out = array.array("d", bytes(8 * n))
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = 45 + 90 * math.exp(-t * 28)
        phase += f * TABLE_SIZE / RATE
        out[i] = SINE[int(phase) & (TABLE_SIZE - 1)] * math.exp(-t * 11)
    return out


def hat(rnd, seconds=0.05):
    n = int(seconds * RATE)
    out = array.array("d", bytes(8 * n))
    last = 0.0
    for i in range(n):
        white = rnd.uniform(-1, 1)
        out[i] = (white - last) * math.exp(-i / (0.012 * RATE))   # a first difference: bright
        last = white
    return out


CHORDS = {  # MIDI notes: root for the bass, then the chord
    "C": (36, (60, 64, 67)), "Am": (45, (57, 60, 64)), "F": (41, (53, 57, 60)),
    "G": (43, (55, 59, 62)), "Em": (40, (55, 59, 64)), "Dm": (38, (50, 53, 57)),
}


def arpeggio(track, start, beat, chord, pattern, gain, octave=12):
    notes = list(CHORDS[chord][1])
    notes = notes + [n + 12 for n in notes]
    for k, idx in enumerate(pattern):
        if idx is None:
            continue
        track.add(start + k * beat / 2, pluck(midi(notes[idx] + octave)), gain)


def make_menu_music():
    beat = 60.0 / 96
    bar = 4 * beat
    order = ["C", "Am", "F", "G", "C", "Em", "F", "G"] * 2
    track = Track(len(order) * bar, loop=True)
    melody = [(0, 76, 2), (2, 79, 1), (3, 77, 1), (4, 76, 2), (6, 72, 2),
              (8, 74, 2), (10, 72, 1), (11, 69, 1), (12, 71, 4)]
    for k, chord in enumerate(order):
        t = k * bar
        root, notes = CHORDS[chord]
        track.add(t, pad([midi(n) for n in notes], bar * 1.15), 0.10)
        track.add(t, bass(midi(root), beat * 1.9), 0.30)
        track.add(t + 2 * beat, bass(midi(root + 7 if root + 7 < 52 else root - 5), beat * 1.9), 0.22)
        arpeggio(track, t, beat, chord, [0, 1, 2, 3, 4, 3, 2, 1], 0.10)
    for half in (0, 8):                      # the tune over bars 1-4 and 9-12
        for b, note, length in melody:
            track.add(half * bar + b * beat, bell(midi(note), length * beat + 0.8), 0.14)
    track.echo(beat * 0.75, 0.35, 0.3)
    return track.normalised(0.8)


def game_bar(track, t, beat, chord, rnd, drums=True):
    root, notes = CHORDS[chord]
    track.add(t, pad([midi(n) for n in notes], 4 * beat * 1.1), 0.07)
    for k in range(8):
        track.add(t + k * beat / 2, bass(midi(root), beat * 0.45), 0.22 if k % 2 == 0 else 0.14)
    arpeggio(track, t, beat, chord, [0, 2, 4, 2, 1, 3, 5, 3], 0.085)
    if drums:
        for k in range(4):
            if k % 2 == 0:
                track.add(t + k * beat, kick(), 0.45)
            track.add(t + k * beat + beat / 2, hat(rnd), 0.10)
        track.add(t + 3.5 * beat, hat(rnd, 0.09), 0.07)


GAME_BEAT = 60.0 / 120


def make_game_intro():
    beat = GAME_BEAT
    order = ["Am", "F", "C", "G"]
    track = Track(len(order) * 4 * beat, loop=False)
    rnd = random.Random(3)
    for k, chord in enumerate(order):
        root, notes = CHORDS[chord]
        t = k * 4 * beat
        arpeggio(track, t, beat, chord, [0, 2, 4, 2, 1, 3, 5, 3], 0.085)
        track.add(t, pad([midi(n) for n in notes], 4 * beat * 1.1), 0.05 + 0.015 * k)
        if k >= 2:
            for j in range(4):
                track.add(t + j * beat + beat / 2, hat(rnd), 0.06 * (k - 1))
    # A rising bell run into the loop.
    for j, note in enumerate((69, 72, 76, 79, 81)):
        track.add(len(order) * 4 * beat - 2 * beat + j * beat * 0.4, bell(midi(note), 0.6), 0.10)
    return track.normalised(0.8)


def make_game_loop():
    beat = GAME_BEAT
    order = ["Am", "F", "C", "G", "Am", "F", "C", "G", "Dm", "Am", "F", "G", "Dm", "Am", "Em", "G"]
    track = Track(len(order) * 4 * beat, loop=True)
    rnd = random.Random(5)
    for k, chord in enumerate(order):
        game_bar(track, k * 4 * beat, beat, chord, rnd)
    tune = [(0, 76), (1.5, 74), (2, 72), (3, 69), (4, 72), (5.5, 74), (6, 76), (7, 79),
            (8, 81), (9.5, 79), (10, 76), (11, 72), (12, 74), (13, 72), (14, 71), (15, 67)]
    for half in (4, 12):
        for b, note in tune:
            track.add(half * 4 * beat + b * beat, bell(midi(note), 0.9), 0.11)
    track.echo(beat * 0.75, 0.3, 0.25)
    return track.normalised(0.8)


def make_game_over():
    beat = 60.0 / 84
    track = Track(6.5, loop=False)
    for j, note in enumerate((76, 72, 69, 64)):
        track.add(j * beat * 0.5, bell(midi(note), 1.6), 0.16)
    track.add(2 * beat, pad([midi(n) for n in (50, 53, 57)], 2.5), 0.12)
    track.add(2 * beat, bass(midi(38), 2.2), 0.3)
    track.add(2 * beat + 2.1, pad([midi(n) for n in (45, 52, 57, 60)], 3.2), 0.12)
    track.add(2 * beat + 2.1, bass(midi(33), 3.0), 0.3)
    track.echo(0.3, 0.3, 0.25)
    out = track.normalised(0.8)
    fade = int(0.5 * RATE)
    for i in range(fade):
        out[-1 - i] *= i / fade
    return out


def make_click():
    n = int(0.06 * RATE)
    rnd = random.Random(11)
    out = []
    for i in range(n):
        t = i / RATE
        body = math.sin(2 * math.pi * 1650 * t) * math.exp(-t * 95)
        body += 0.5 * math.sin(2 * math.pi * 3300 * t) * math.exp(-t * 160)
        out.append(body + rnd.uniform(-1, 1) * math.exp(-t * 900) * 0.4)
    return normalise(out, 0.85)


def make_swosh():
    n = int(0.42 * RATE)
    rnd = random.Random(13)
    out = []
    low = band = 0.0
    for i in range(n):
        x = i / n
        f = 300 + 3800 * x * x                       # a band sweeping up
        w = 2 * math.sin(math.pi * f / RATE)
        white = rnd.uniform(-1, 1)
        high = white - low - 0.7 * band             # state-variable filter
        band += w * high
        low += w * band
        env = math.sin(math.pi * min(1.0, x * 1.15)) ** 1.5 if x < 0.87 else 0.0
        out.append(band * env)
    return normalise(out, 0.8)


def make_falling():
    """Stones landing: three soft, woody knocks."""
    n = int(0.45 * RATE)
    out = [0.0] * n
    rnd = random.Random(17)
    for start, f, g in ((0.0, 190, 1.0), (0.07, 230, 0.7), (0.15, 170, 0.55)):
        i0 = int(start * RATE)
        for i in range(n - i0):
            t = i / RATE
            v = math.sin(2 * math.pi * f * t) * math.exp(-t * 38)
            v += 0.4 * math.sin(2 * math.pi * f * 2.7 * t) * math.exp(-t * 70)
            v += rnd.uniform(-1, 1) * math.exp(-t * 400) * 0.3
            out[i0 + i] += v * g
    return normalise(out, 0.85)


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def make_sounds(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    write_caf(p("click.caf"), make_click())
    write_caf(p("swosh.caf"), make_swosh())
    write_caf(p("falling.caf"), make_falling())
    write_caf(p("gameOver.caf"), make_game_over())
    write_caf(p("inGame_loop_intro.caf"), make_game_intro())
    write_caf(p("inGame_loop_long.caf"), make_game_loop())
    write_caf(p("menu.caf"), make_menu_music())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="the resource folder (default: game/Resources)")
    parser.add_argument("--images", action="store_true", help="only the images")
    parser.add_argument("--sounds", action="store_true", help="only the sounds")
    args = parser.parse_args()
    both = not args.images and not args.sounds
    if both or args.images:
        make_images(args.out)
    if both or args.sounds:
        make_sounds(args.out)


if __name__ == "__main__":
    main()
