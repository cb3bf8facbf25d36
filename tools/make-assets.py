#!/usr/bin/python3
"""Draws Zorvane's pictures: the night-skyline background, the program icon
and the About box picture.  Everything is generated here from a fixed seed,
so running the script again reproduces the files byte for byte.

Usage: make-assets.py OUTPUT_DIR
"""

import os
import struct
import sys

import numpy as np
from PIL import Image, ImageDraw

SEED = 20240611

BG_W, BG_H = 795, 609
# Rendering at twice the size and shrinking gives soft, sub-pixel edges that
# read as a photograph rather than as pixel art.
SS = 2
WATERLINE = 532          # top of the river, in output pixels
QUAY_TOP = 514           # top of the embankment road

# The standard 16-colour palette, in the usual index order.
PALETTE16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


# ---------------------------------------------------------------------------
# Small numeric helpers
# ---------------------------------------------------------------------------

def lin(rgb):
    """sRGB 0..255 to linear light, so that blending and glow add like light."""
    c = np.asarray(rgb, dtype=np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(x):
    x = np.clip(x, 0.0, 1.0)
    return np.where(x <= 0.0031308, x * 12.92, 1.055 * x ** (1 / 2.4) - 0.055)


def box_blur(a, r, axis):
    if r < 1:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def blur(a, sigma, axes=(0, 1)):
    """Three box passes approximate a Gaussian well enough for glow."""
    r = max(1, int(round(sigma * 0.93)))
    for axis in axes:
        for _ in range(3):
            a = box_blur(a, r, axis)
    return a


def value_noise(rng, h, w, cell, cell_y=None):
    """Smooth random field in 0..1; layered for clouds and facade grime.
    A cell_y smaller than cell stretches it sideways, like ripples."""
    cell_y = cell_y or cell
    gh, gw = h // cell_y + 3, w // cell + 3
    g = rng.random((gh, gw))
    img = Image.fromarray((g * 65535).astype(np.uint16).astype(np.int32), mode="I")
    img = img.resize((gw * cell, gh * cell_y), Image.BICUBIC)
    a = np.asarray(img, dtype=np.float64)[:h, :w] / 65535.0
    return np.clip(a, 0, 1)


def fractal_noise(rng, h, w, cell, octaves=4):
    total, amp, norm = np.zeros((h, w)), 1.0, 0.0
    for _ in range(octaves):
        total += amp * value_noise(rng, h, w, max(2, cell))
        norm += amp
        amp *= 0.5
        cell //= 2
    return total / norm


def polygon_mask(size, polys):
    """Anti-aliasing comes from the supersampling, so a hard mask is fine."""
    m = Image.new("L", size, 0)
    d = ImageDraw.Draw(m)
    for p in polys:
        d.polygon(p, fill=255)
    return np.asarray(m, dtype=np.float64) / 255.0


# ---------------------------------------------------------------------------
# Background: sky
# ---------------------------------------------------------------------------

def draw_sky(rng, h, w):
    y = np.linspace(0.0, 1.0, h)[:, None]
    horizon = WATERLINE * SS / h
    t = np.clip(y / horizon, 0, 1)
    # Deep blue overhead, fading into the orange-violet glow that street
    # lighting throws up into the haze near the horizon.
    top = lin((3, 6, 20))
    mid = lin((14, 24, 56))
    glow = lin((96, 70, 82))
    sky = top + (mid - top) * (np.clip(t / 0.5, 0, 1) ** 1.6)[..., None]
    sky = sky + (glow - sky) * (np.clip((t - 0.2) / 0.8, 0, 1) ** 2.2)[..., None]
    sky = np.broadcast_to(sky, (h, w, 3)).copy()

    # A warmer patch of glow behind the densest part of town.
    x = np.linspace(-1.0, 1.0, w)[None, :]
    hot = np.exp(-((x - 0.05) / 0.6) ** 2) * np.clip((t - 0.3) / 0.7, 0, 1) ** 2.5
    sky += hot[..., None] * lin((70, 40, 25))

    # Thin cloud lit from below: only where the sky already glows, so the
    # top band stays dark for the status text.
    clouds = fractal_noise(rng, h, w, 160 * SS // 2, 5)
    clouds = np.clip((clouds - 0.52) * 3.0, 0, 1)
    streak = blur(clouds[..., None], 6 * SS, axes=(1,))[..., 0]
    lift = np.clip((t - 0.25) / 0.6, 0, 1) ** 1.5
    sky += (streak * lift)[..., None] * lin((46, 36, 48))
    return sky


def draw_stars(rng, img):
    keep_clear = [(0, 0, 110, 40), (720, 0, BG_W, 40)]   # status text corners
    placed = 0
    while placed < 46:
        x = rng.uniform(4, BG_W - 4)
        y = rng.uniform(4, 300)
        if any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in keep_clear):
            continue
        # City skies show only the brightest stars, fading towards the glow.
        b = rng.uniform(0.03, 0.16) * (1.0 - y / 340) ** 2
        if rng.random() < 0.1:
            b *= 3.5
        tint = lin(rng.choice([(255, 240, 220), (210, 225, 255), (255, 255, 255)]))
        cx, cy = int(x * SS), int(y * SS)
        img[cy:cy + SS, cx:cx + SS] += tint * b
        placed += 1


# ---------------------------------------------------------------------------
# Background: towers
# ---------------------------------------------------------------------------

WINDOW_TINTS = [
    ((255, 208, 140), 5.0),   # warm incandescent
    ((255, 184, 105), 2.0),   # sodium-ish
    ((255, 234, 196), 4.0),   # warm white
    ((205, 225, 255), 1.5),   # cool fluorescent
    ((236, 244, 255), 1.5),   # LED panels
]
TINTS = np.stack([lin(c) for c, _ in WINDOW_TINTS])
TINT_P = np.array([wt for _, wt in WINDOW_TINTS]) / sum(wt for _, wt in WINDOW_TINTS)


class Tower:
    """One building: stacked tiers (setbacks), a roof feature and a window
    pattern.  Positions are output pixels; window pitches are in
    supersampled pixels so they can be finer than one output pixel."""

    def __init__(self, rng, x, w, top, depth, **kw):
        self.x, self.w, self.top, self.depth = x, w, top, depth
        self.base = kw.get("base", WATERLINE)
        self.insets = kw.get("insets") or self._random_insets(rng)
        self.roof = kw.get("roof") or rng.choice(["flat", "flat", "antenna", "crown", "slant"])
        self.spire = kw.get("spire", 0)
        self.shade = kw.get("shade", rng.uniform(0.7, 1.3))
        self.style = kw.get("style") or rng.choice(["office", "office", "residential", "ribbon", "strip"])
        self.lit = kw.get("lit", rng.uniform(0.25, 0.6) if self.style != "residential" else rng.uniform(0.12, 0.3))
        near = depth < 0.4
        self.py = kw.get("py", int(rng.integers(9, 13) if near else rng.integers(6, 9)))
        self.px = kw.get("px", int(rng.integers(5, 9) if near else rng.integers(3, 6)))
        if self.style == "residential":
            self.px += 2
        self.side = kw.get("side", int(w * rng.uniform(0.15, 0.3)) if depth < 0.7 else 0)
        self.tint = int(rng.choice(len(TINTS), p=TINT_P))
        self.flood = kw.get("flood")

    def _random_insets(self, rng):
        if self.w > 26 and rng.random() < 0.55:
            return [0] + [int(self.w * 0.12 * (i + 1)) for i in range(rng.integers(1, 3))]
        return [0]

    def tier_boxes(self):
        """(x0, x1, y_top, y_bottom) per tier, widest at the bottom."""
        n = len(self.insets)
        height = self.base - self.top
        boxes = []
        for i, inset in enumerate(self.insets):
            y_bot = self.base if i == 0 else boxes[-1][2]
            # Upper setbacks are each about a tenth of the tower's height.
            y_top = int(self.top + height * 0.09 * (n - 1 - i))
            boxes.append((self.x + inset, self.x + self.w - inset, y_top, y_bot))
        return boxes


def facade_texture(rng, h, w, base_col, shade):
    # Grime and panel variation keep large faces from looking like flat fills.
    tex = 0.8 + 0.4 * fractal_noise(rng, h, w, 24, 3)
    return base_col * shade * tex[..., None]


def floor_plan(rng, tower, nf, nc, top_floor):
    """Which windows are lit, how bright and in what colour.

    Offices light up in runs (one tenant, one switch), homes window by
    window; some floors are shut and plant floors at the top stay dark."""
    on = np.zeros((nf, nc), bool)
    level = np.zeros((nf, nc))
    tint = np.full((nf, nc), tower.tint)
    solo = tower.style == "residential"
    for f in range(nf):
        if f >= top_floor - 1 or rng.random() < 0.12:
            continue
        busy = tower.lit * rng.uniform(0.5, 1.5)
        c = 0
        while c < nc:
            run = 1 if solo else int(rng.integers(2, 12))
            if rng.random() < busy:
                on[f, c:c + run] = True
                level[f, c:c + run] = rng.lognormal(0, 0.35) * rng.uniform(0.9, 1.1, min(run, nc - c))
                if rng.random() < 0.3:
                    tint[f, c:c + run] = rng.choice(len(TINTS), p=TINT_P)
            c += run
    return on, level, tint


def window_layer(rng, tower, face_h, face_w, y_top_ss, margin, px, dim):
    """Emission and glass mask for one face, in supersampled pixels."""
    base_ss = tower.base * SS
    up = base_ss - 1 - (y_top_ss + np.arange(face_h))       # distance above base
    floor = up // tower.py
    in_floor = up % tower.py
    glass_h = max(2, int(tower.py * (0.62 if tower.style != "ribbon" else 0.7)))
    gy = (in_floor >= 2) & (in_floor < 2 + glass_h)
    xs = np.arange(face_w) - margin
    col = np.maximum(xs, 0) // px
    mull = 1 if px <= 5 else 2
    gx = (xs % px >= mull) & (xs >= 0) & (xs < face_w - 2 * margin)
    if tower.style == "ribbon":
        gx = (xs >= 0) & (xs < face_w - 2 * margin) & (xs % (px * 3) != 0)
    if tower.style == "strip":
        gy = in_floor != 0

    nf, nc = int(floor.max()) + 1, int(col.max()) + 1
    top_floor = int(floor.max())
    on, level, tint = floor_plan(rng, tower, nf, nc, top_floor)
    F, C = floor[:, None], col[None, :]
    glass = gy[:, None] & gx[None, :]
    lit = on[F, C] & glass
    emis = (level[F, C] * lit)[..., None] * TINTS[tint[F, C]]
    # Ceiling lights make the top of each lit window a little brighter.
    emis *= (0.75 + 0.5 * ((in_floor - 2) / glass_h).clip(0, 1))[:, None, None]
    return emis * dim, glass


def draw_tower(rng, img, sky, tower, haze):
    h_img, w_img, _ = img.shape
    dim = 0.75 * (1 - tower.depth) ** 1.5 + 0.05
    base_col = lin((22, 25, 36)) * (0.6 + 0.8 * tower.depth)
    mix = haze * tower.depth
    for (x0, x1, yt, yb) in tower.tier_boxes():
        X0, X1, YT, YB = int(x0 * SS), int(x1 * SS), int(yt * SS), int(yb * SS)
        if X1 <= X0:
            continue
        h, w = YB - YT, X1 - X0
        face = facade_texture(rng, h, w, base_col, tower.shade)
        # Street light washes up the lower floors.
        face *= (1.0 + 1.6 * np.linspace(0.0, 1.0, h) ** 5)[:, None, None]

        # Towers left of centre show their right flank to the camera and
        # vice versa, which gives the skyline depth.
        side_px = int(tower.side * SS)
        side_on_right = (X0 + X1) / 2 < w_img / 2
        margin = 2 if tower.depth > 0.6 else 3
        emis, glass = window_layer(rng, tower, h, w, YT, margin, tower.px, dim)
        if side_px > 1:
            sl = slice(w - side_px, w) if side_on_right else slice(0, side_px)
            face[:, sl] *= 0.55
            s_emis, s_glass = window_layer(rng, tower, h, side_px, YT, 1,
                                           max(3, tower.px // 2), dim * 0.7)
            emis[:, sl], glass[:, sl] = s_emis, s_glass
            # A faint highlight on the corner where the two faces meet.
            edge = w - side_px if side_on_right else side_px - 1
            face[:, edge] *= 1.5
        # Unlit glass mirrors a little of the glowing sky.
        behind = sky[YT:YB].take(np.arange(X0, X1), axis=1, mode="clip")
        dark_glass = behind * 0.25 + face * 0.55
        if tower.flood is not None:
            # Floodlights at the foot of the tower catch the piers and
            # spandrels, fading with height.
            rise = (tower.base * SS - (YT + np.arange(h))) / ((tower.base - tower.top) * SS)
            face = face + lin(tower.flood) * (0.22 * np.exp(-rise * 2.5) + 0.03)[:, None, None]
        col = np.where(glass[..., None], dark_glass, face) + emis
        col = col * (1 - mix) + behind * mix
        # Clip to the canvas only now so window rows stay aligned at edges.
        cx0, cx1 = max(0, X0), min(w_img, X1)
        img[YT:YB, cx0:cx1] = col[:, cx0 - X0:cx1 - X0]
    draw_roof(rng, img, sky, tower, haze)


def draw_roof(rng, img, sky, tower, haze):
    x0, x1, yt, _ = tower.tier_boxes()[-1]
    cx = (x0 + x1) / 2
    dark = lin((14, 16, 24)) * (0.6 + 0.9 * tower.depth)
    mix = haze * tower.depth
    h_img, w_img, _ = img.shape

    def paint(polys, colour):
        m = polygon_mask((w_img, h_img), [[(px * SS, py * SS) for px, py in p] for p in polys])
        c = colour * (1 - mix) + sky * mix
        img[:] = img * (1 - m[..., None]) + c * m[..., None]

    def beacon(x, y, colour, strength):
        X, Y = int(x * SS), int(y * SS)
        img[Y - 1:Y + 2, X - 1:X + 2] += lin(colour) * strength

    if tower.roof == "antenna":
        ht = tower.spire or rng.integers(14, 34)
        paint([[(cx - 0.6, yt), (cx + 0.6, yt), (cx + 0.4, yt - ht), (cx - 0.4, yt - ht)]], dark)
        beacon(cx, yt - ht, (255, 40, 30), 2.5 * (1 - tower.depth))
    elif tower.roof == "spire":
        ht = tower.spire or 40
        w = (x1 - x0)
        paint([[(x0 + w * 0.18, yt), (x1 - w * 0.18, yt), (cx, yt - ht * 0.35)]], dark * 1.3)
        paint([[(cx - 2.2, yt - ht * 0.3), (cx + 2.2, yt - ht * 0.3), (cx, yt - ht)]], dark * 1.5)
        beacon(cx, yt - ht, (255, 50, 40), 2.0)
        # Floodlit crown rings mark the spire's sections.
        for f in (0.12, 0.22):
            y = int((yt - ht * f) * SS)
            half = int((x1 - x0) * (0.3 - f) * SS)
            img[y:y + SS, int(cx * SS) - half:int(cx * SS) + half] += lin((190, 215, 255)) * 0.5
    elif tower.roof == "slant":
        left_high = rng.random() < 0.5
        rise = (x1 - x0) * rng.uniform(0.25, 0.5)
        p = [(x0, yt), (x1, yt), (x1, yt - (0 if left_high else rise)), (x0, yt - (rise if left_high else 0))]
        paint([p], dark * 1.2)
        # A lit edge along the slope, a common architectural accent.
        steps = int((x1 - x0) * SS)
        for i in range(steps):
            fx = i / max(1, steps - 1)
            y = yt - (rise * (1 - fx) if left_high else rise * fx)
            X = int(x0 * SS) + i
            if 0 <= X < w_img:
                img[int(y * SS), X] += lin((230, 235, 255)) * 0.45 * (1 - tower.depth)
    elif tower.roof == "crown":
        # Floodlit top band: many towers light their crowns at night.
        Y0, Y1 = int(yt * SS), int((yt + 5) * SS)
        X0, X1 = int(x0 * SS), int(x1 * SS)
        colour = lin(rng.choice([(150, 200, 255), (255, 210, 150), (160, 255, 230), (255, 255, 255)]))
        ramp = np.linspace(1.0, 0.2, Y1 - Y0)[:, None, None]
        img[Y0:Y1, X0:X1] += colour * ramp * 0.55 * (1 - tower.depth * 0.8)
    elif tower.roof == "pyramid":
        ht = tower.spire or (x1 - x0) * 0.6
        paint([[(x0, yt), (x1, yt), (cx, yt - ht)]], dark * 1.4)
        beacon(cx, yt - ht, (255, 60, 40), 1.5)
    # Plant rooms and water tanks break up flat roofs.
    if tower.roof in ("flat", "crown") and x1 - x0 > 14:
        bw = (x1 - x0) * rng.uniform(0.2, 0.4)
        bx = rng.uniform(x0 + 2, x1 - bw - 2)
        bh = rng.uniform(2, 5)
        paint([[(bx, yt), (bx + bw, yt), (bx + bw, yt - bh), (bx, yt - bh)]], dark)


def far_towers(rng):
    """Haze-softened low skyline that fills the horizon behind everything."""
    towers, x = [], -6
    while x < BG_W:
        w = int(rng.integers(10, 30))
        top = int(rng.integers(390, 465))
        towers.append(Tower(rng, x, w, top, depth=0.85, side=0, py=5, px=3,
                            roof=rng.choice(["flat", "flat", "antenna", "slant"]),
                            lit=rng.uniform(0.15, 0.4)))
        x += w + int(rng.integers(-4, 3))
    return towers


def mid_towers(rng):
    towers, x = [], -10
    while x < BG_W:
        w = int(rng.integers(16, 40))
        # Taller in the middle of town, lower towards the edges.
        centre = 1 - abs((x + w / 2) / BG_W - 0.5) * 1.8
        top = int(rng.integers(300, 410) - 100 * max(0.0, centre))
        towers.append(Tower(rng, x, w, top, depth=0.6))
        x += w + int(rng.integers(0, 14))
    return towers


def near_towers(rng):
    """Landmark towers placed by hand so the margins beside the game grid,
    and the strip below it, have something to look at, with gaps through
    which the hazier rows behind show."""
    T = Tower
    return [
        # left of the grid
        T(rng, -6, 36, 372, 0.3, roof="flat", style="residential"),
        T(rng, 36, 50, 176, 0.12, roof="spire", spire=64, insets=[0, 6, 12], style="office",
          lit=0.5, shade=0.9),
        T(rng, 104, 36, 282, 0.22, roof="slant", style="strip", lit=0.3, flood=(190, 215, 255)),
        T(rng, 150, 30, 404, 0.28, roof="flat", style="office", lit=0.45),
        # behind the grid
        T(rng, 198, 42, 256, 0.3, roof="crown", style="office", flood=(255, 200, 150)),
        T(rng, 262, 54, 158, 0.25, roof="antenna", spire=44, insets=[0, 7], style="strip", lit=0.45),
        T(rng, 344, 58, 132, 0.18, roof="spire", spire=54, insets=[0, 7, 14, 20], style="office",
          lit=0.5),
        T(rng, 430, 50, 196, 0.25, roof="pyramid", spire=30, insets=[0, 7], style="ribbon",
          lit=0.15),
        T(rng, 508, 44, 266, 0.3, roof="crown", style="ribbon"),
        T(rng, 570, 34, 336, 0.3, roof="flat", style="residential"),
        # right of the grid
        T(rng, 620, 40, 306, 0.22, roof="antenna", spire=26, style="residential", lit=0.25),
        T(rng, 676, 52, 184, 0.12, roof="crown", insets=[0, 6, 12], style="office", lit=0.5,
          shade=0.85),
        T(rng, 742, 30, 272, 0.2, roof="slant", style="office", lit=0.3, flood=(255, 214, 160)),
        T(rng, 772, 34, 356, 0.26, roof="flat", style="residential"),
    ]


# ---------------------------------------------------------------------------
# Background: waterfront, reflections and photographic finish
# ---------------------------------------------------------------------------

def draw_street_haze(img):
    """Light from the streets scatters in the low air between the towers."""
    Y0, Y1 = 420 * SS, QUAY_TOP * SS
    ramp = np.linspace(0.0, 1.0, Y1 - Y0) ** 2.2
    img[Y0:Y1] += ramp[:, None, None] * lin((120, 84, 60)) * 0.5


def draw_quay(rng, img):
    """Embankment road with long-exposure light trails and lamp posts."""
    Y0, Y1 = QUAY_TOP * SS, WATERLINE * SS
    h = Y1 - Y0
    wall = lin((20, 20, 26)) * (0.8 + 0.4 * fractal_noise(rng, h, img.shape[1], 20, 3))[..., None]
    img[Y0:Y1] = wall
    # Car trails: white heading one way, red the other.
    for y, colour, k in ((QUAY_TOP + 5.5, (255, 232, 196), 0.9), (QUAY_TOP + 7.5, (255, 50, 30), 0.6)):
        Y = int(y * SS)
        along = value_noise(rng, 1, img.shape[1], 50)[0]
        gaps = np.clip((value_noise(rng, 1, img.shape[1], 24)[0] - 0.35) * 4, 0, 1)
        img[Y:Y + 1] += lin(colour) * (k * along * gaps)[None, :, None]
    # Railing along the water's edge, catching the lamp light.
    img[(WATERLINE - 2) * SS:(WATERLINE - 2) * SS + 1] += lin((90, 80, 70)) * 0.35
    for x in range(6, BG_W, 34):
        X = int((x + rng.uniform(-2, 2)) * SS)
        img[(QUAY_TOP - 6) * SS:(QUAY_TOP + 3) * SS, X:X + 1] = lin((30, 28, 30))
        img[(QUAY_TOP - 7) * SS:(QUAY_TOP - 6) * SS, X - 1:X + 2] += lin((255, 190, 110)) * 6.0


def draw_water(rng, img):
    """Mirror the city into the river with ripples and stretched highlights."""
    h, w, _ = img.shape
    WL = WATERLINE * SS
    depth = h - WL
    src = img[WL - depth:WL][::-1].copy()
    out = np.empty_like(src)
    xs = np.arange(w)
    for k in range(depth):
        # Ripples grow towards the viewer.
        amp = 0.6 + 5.0 * (k / depth) ** 1.3
        shift = amp * np.sin(k * 0.9 + rng.uniform(0, 6.3)) + rng.normal(0, amp * 0.5)
        idx = np.clip((xs + shift).astype(int), 0, w - 1)
        out[k] = src[k, idx]
    # Lights smear into vertical streaks on moving water.
    bright = np.maximum(out - 0.06, 0)
    streak = blur(bright, 6 * SS, axes=(0,))
    out = blur(out, 1.5 * SS, axes=(1,)) * 0.3 + streak * 1.2
    # Wave crests: long thin bands that catch light or fall into shadow.
    bands = value_noise(rng, depth, w, 26 * SS, 2 * SS) * 0.6 + value_noise(rng, depth, w, 9 * SS, SS) * 0.4
    bands = np.clip((bands - 0.3) * 2.2, 0.05, 1.4)[..., None]
    base = lin((5, 9, 17))
    fade = np.linspace(0.9, 0.5, depth)[:, None, None]
    water = base * (0.6 + 0.8 * bands) + out * fade * bands
    img[WL:] = water
    # The waterline itself catches a thin bright line of light.
    img[WL:WL + 1] += img[WL - 3:WL - 2] * 0.3


def photo_finish(img):
    """Lens softness, bloom around the lights, vignette and tone curve."""
    # No lens is perfectly sharp; a touch of softness hides the geometry.
    img = blur(img, 0.35 * SS)
    bright = np.maximum(img - 0.15, 0)
    img = img + blur(bright, 1.5 * SS) * 0.6 + blur(bright, 6 * SS) * 0.35 + blur(bright, 24 * SS) * 0.25
    h, w, _ = img.shape
    yy, xx = np.mgrid[0:h, 0:w]
    r2 = ((xx - w / 2) / (w / 2)) ** 2 + ((yy - h * 0.55) / (h * 0.7)) ** 2
    img *= (1 - 0.22 * r2)[..., None]
    # Film-like shoulder so bright windows roll off instead of clipping hard.
    img = img / (1 + img * 0.35) * 1.2
    return img


def add_grain(rng, out):
    """Sensor noise, added after shrinking so it stays pixel-fine: mostly
    luminance, stronger in the shadows, with a touch of colour noise."""
    lum_noise = rng.normal(0, 1.0, out.shape[:2] + (1,)) * (2.6 - out.mean(-1, keepdims=True) / 255)
    chroma_noise = rng.normal(0, 0.8, out.shape)
    return out + lum_noise + chroma_noise


def make_background(rng, grain_2x):
    """The 96-dpi picture and its double-size rendition.  The double size is
    the supersampled canvas itself, so it is drawn at 2x rather than
    enlarged; its grain comes from its own stream, which leaves the 96-dpi
    picture as it always was."""
    H, W = BG_H * SS, BG_W * SS
    sky = draw_sky(rng, H, W)
    img = sky.copy()
    draw_stars(rng, img)
    for layer, haze in ((far_towers(rng), 0.8), (mid_towers(rng), 0.6), (near_towers(rng), 0.5)):
        for t in layer:
            draw_tower(rng, img, sky, t, haze)
    draw_street_haze(img)
    draw_quay(rng, img)
    draw_water(rng, img)
    img = to_srgb(photo_finish(img))
    # Downsample each channel in float to keep the soft edges.
    chans = []
    for c in range(3):
        ch = Image.fromarray(img[..., c].astype(np.float32), "F")
        chans.append(np.asarray(ch.resize((BG_W, BG_H), Image.LANCZOS)))
    out = add_grain(rng, np.stack(chans, -1) * 255.0)
    out_2x = add_grain(grain_2x, img * 255.0)
    return tuple(Image.fromarray(np.clip(np.round(o), 0, 255).astype(np.uint8), "RGB") for o in (out, out_2x))


# ---------------------------------------------------------------------------
# 16-colour pictures: icon and About box picture
# ---------------------------------------------------------------------------

def block(pix, rng, x0, x1, top, bottom, body, pitch=(2, 2), lit=0.6, dim=0.15,
          lit_colour=YELLOW, dim_colour=OLIVE, s=1):
    """One tower section with a grid of windows, in palette indices.
    Windows stay a pixel in from the walls so the outline stays solid.
    Coordinates are 96-dpi pixels; at a scale s above 1 each window is a
    slit one pixel narrower than s, so the finer pixels show mullions
    instead of the blocks an enlargement would give."""
    pix[top * s:bottom * s, x0 * s:x1 * s] = body
    px, py = pitch
    ww = max(1, s - 1)
    for y in range(top + 1, bottom - 1, py):
        for x in range(x0 + 1, x1 - 1, px):
            r = rng.random()
            if r < lit:
                pix[y * s:y * s + s, x * s:x * s + ww] = lit_colour
            elif r < lit + dim:
                pix[y * s:y * s + s, x * s:x * s + ww] = dim_colour


def mast(pix, x, top, length, body, s=1):
    """Antenna with its red warning light, one pixel thin at any scale."""
    pix[(top - length) * s:top * s, x * s] = body
    pix[(top - length) * s - 1, x * s] = RED


def make_icon_pixels(rng):
    pix = np.full((32, 32), NAVY, dtype=np.uint8)
    # Sky brightens towards the horizon: navy, a dithered band, then blue.
    for y in range(13, 32):
        for x in range(32):
            if y >= 16 or (x + y) % 2 == 0:
                pix[y, x] = BLUE
    for x, y in ((4, 3), (9, 7), (21, 4), (27, 8), (6, 11), (24, 2)):
        pix[y, x] = WHITE
    pix[5, 15] = SILVER

    # Distant towers in navy against the blue, dimly lit.
    for x0, x1, top in ((1, 7, 15), (8, 12, 12), (18, 24, 13), (25, 31, 16)):
        block(pix, rng, x0, x1, top, 29, NAVY, lit=0.0, dim=0.3, dim_colour=TEAL)
    # Foreground towers in black with yellow windows; the middle one has
    # a setback and a mast so the silhouette is recognisable when tiny.
    block(pix, rng, 3, 9, 18, 29, BLACK)
    block(pix, rng, 11, 19, 11, 29, BLACK)
    block(pix, rng, 12, 18, 7, 11, BLACK)
    mast(pix, 15, 7, 3, BLACK)
    block(pix, rng, 20, 26, 15, 29, BLACK)
    block(pix, rng, 27, 31, 20, 29, BLACK, lit=0.5)
    mast(pix, 22, 15, 2, BLACK)

    # River: black water with broken reflections of the lights.
    pix[29:, :] = BLACK
    for x in range(1, 31):
        if YELLOW in pix[20:28, x] and rng.random() < 0.6:
            pix[29 + int(rng.integers(0, 2)), x] = OLIVE
    # Red frame, one pixel wide.
    pix[0, :] = pix[-1, :] = RED
    pix[:, 0] = pix[:, -1] = RED
    return pix


def make_program_pixels(rng, s=1):
    """The About box picture at s times 74 x 57.  The same stream draws the
    same towers and windows at every scale; only the detail gets finer."""
    w, h = 74, 57
    pix = np.zeros((h * s, w * s), dtype=np.uint8)
    for _ in range(12):
        x, y = int(rng.integers(1, w - 1)), int(rng.integers(1, 16))
        pix[y * s, x * s] = WHITE if rng.random() < 0.4 else GRAY
    water = 47
    # Back row: low navy blocks with sparse, dim windows.
    x = 0
    while x < w:
        bw = int(rng.integers(5, 9))
        block(pix, rng, x, x + bw, int(rng.integers(26, 34)), water, NAVY,
              lit=0.15, dim=0.25, lit_colour=OLIVE, dim_colour=TEAL, s=s)
        x += bw + 1
    # Front towers: (x0, x1, top, body, setback rows, mast length).
    towers = [
        (1, 10, 27, PURPLE, 0, 0),
        (11, 19, 16, GRAY, 4, 6),
        (21, 29, 31, TEAL, 0, 0),
        (31, 42, 9, GRAY, 5, 8),
        (44, 51, 21, PURPLE, 0, 3),
        (53, 62, 14, TEAL, 4, 0),
        (64, 73, 29, GRAY, 0, 0),
    ]
    for x0, x1, top, body, setback, mast_len in towers:
        if setback:
            block(pix, rng, x0 + 2, x1 - 2, top, top + setback, body, s=s)
            block(pix, rng, x0, x1, top + setback, water, body, pitch=(2, 3), s=s)
        else:
            block(pix, rng, x0, x1, top, water, body, pitch=(2, 3), s=s)
        if mast_len:
            mast(pix, (x0 + x1) // 2, top, mast_len, body, s=s)
    # River: a lit embankment line, then reflections that break up with distance.
    pix[water * s, :] = GRAY
    for y in range(water * s + 1, h * s):
        src = 2 * water * s - y
        for x in range(w * s):
            if pix[src, x] == YELLOW and rng.random() < 0.65 - 0.04 * (y - water * s) / s:
                pix[y, x] = YELLOW if y < (water + 4) * s else OLIVE
    return pix


def write_ico_4bit(path, pix):
    """Pillow cannot write 4-bit icons, so build the ICO by hand."""
    h, w = pix.shape
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE16)
    rows = []
    for y in range(h - 1, -1, -1):                    # bottom-up
        row = pix[y]
        rows.append(bytes((int(row[i]) << 4) | int(row[i + 1]) for i in range(0, w, 2)))
    xor = b"".join(rows)
    and_stride = ((w + 31) // 32) * 4
    and_mask = bytes(and_stride * h)                  # all zero: fully opaque
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0,
                         len(xor) + len(and_mask), 0, 0, 16, 0)
    image = header + pal + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


def write_bmp_8bit_16(path, pix):
    """8 bits per pixel with a 16-entry palette, which Pillow won't emit."""
    h, w = pix.shape
    stride = (w + 3) & ~3
    body = b"".join(bytes(pix[y].tolist()) + bytes(stride - w) for y in range(h - 1, -1, -1))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE16)
    off = 14 + 40 + len(pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(body), 2835, 2835, 16, 16)
    filehdr = struct.pack("<2sIHHI", b"BM", off + len(body), 0, 0, off)
    with open(path, "wb") as f:
        f.write(filehdr + info + pal + body)


def palette_image(pix):
    img = Image.fromarray(pix, "P")
    img.putpalette([c for rgb in PALETTE16 for c in rgb])
    return img


def palette_png(path, pix):
    img = palette_image(pix)
    # Pillow would pack a 16-entry palette into 4 bits; keep 8 bits per
    # pixel, the most widely read palette PNG.
    img.save(path, bits=8, optimize=False)


def write_bmp_32(path, image):
    """Top-down, 32 bits per pixel with the fourth byte 0xFF: exactly the
    layout of an opaque 32-bit QImage, so the program shows the pixels
    where they lie in its resources, with no decoding and no copy.  The
    pixels start at offset 64 to keep them aligned."""
    rgb = np.asarray(image.convert("RGB"), dtype=np.uint8)
    h, w, _ = rgb.shape
    bgrx = np.empty((h, w, 4), dtype=np.uint8)
    bgrx[..., 0], bgrx[..., 1], bgrx[..., 2], bgrx[..., 3] = rgb[..., 2], rgb[..., 1], rgb[..., 0], 0xFF
    body = bgrx.tobytes()
    off = 64
    info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 32, 0, len(body), 3780, 3780, 0, 0)
    filehdr = struct.pack("<2sIHHI", b"BM", off + len(body), 0, 0, off)
    head = filehdr + info
    with open(path, "wb") as f:
        f.write(head + bytes(off - len(head)) + body)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "assets"
    os.makedirs(out, exist_ok=True)
    # Separate streams so tuning one picture never changes the others.
    background, background_2x = make_background(np.random.default_rng(SEED),
                                                np.random.default_rng(SEED + 3))
    background.save(os.path.join(out, "background.png"))
    write_bmp_32(os.path.join(out, "background.bmp"), background)
    # Shown only on screens scaled above 1, where it is decoded once; a
    # photograph, so a fine JPEG keeps it sharp at a ninth of a PNG's size.
    background_2x.save(os.path.join(out, "background@2x.jpg"), quality=90, subsampling=0,
                       optimize=True)
    icon = make_icon_pixels(np.random.default_rng(SEED + 1))
    write_ico_4bit(os.path.join(out, "zorvane.ico"), icon)
    palette_png(os.path.join(out, "zorvane-32.png"), icon)
    write_bmp_32(os.path.join(out, "zorvane-32.bmp"), palette_image(icon))
    write_bmp_8bit_16(os.path.join(out, "program.bmp"), make_program_pixels(np.random.default_rng(SEED + 2)))
    write_bmp_8bit_16(os.path.join(out, "program@2x.bmp"),
                      make_program_pixels(np.random.default_rng(SEED + 2), s=2))


if __name__ == "__main__":
    main()
