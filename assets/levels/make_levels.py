#!/usr/bin/env python3
"""Builds every level map of the three packs as Tiled JSON from the compact track
descriptions in levels_def.py, and the physics shapes from shapes_def.py.

Usage: make_levels.py [--only PACK:N ...] [--speed PX_PER_S]
Writes into assets/src/tree/Resource/<pack>/Levels/ (bundled packs) and
assets/src/tree/Packs/<pack>/Levels/ (downloadable packs, built into build/packs/); see README.md.
"""

import argparse
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
sys.path.insert(0, HERE)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "gen"))
import check_levels  # noqa: E402
import themes as art  # noqa: E402
import levels_def  # noqa: E402
import shapes_def  # noqa: E402

TILE = 64
BASE_Y = 1280  # resting ground line in map pixels (y grows downward)
MAP_H = 2304  # 36 tiles; the terrain polygon closes along this line, deep enough that a
# 4:3 or squarer screen, zoomed out in the deepest valley, still sees ground down to its bottom edge
WALL_H = 800  # height of the walls at both ends of a track
WALL_W = 48
START_X = 1150  # room behind the start for three computer cars (up to 3 x 2900 / 10 px)
RUNOUT = 1400  # flat track after the finish line
END_LAND = 2400  # the plateau beyond the closing wall, wide enough to fill the view
END_WALL_H = 320  # the closing wall: three car heights, so no car climbs or jumps it
START_LAND = 2400  # the plateau behind the opening wall, the same as the one past the end
BAND = 18  # the ground's top (grass, snow, sugar...) drawn along the outline, px deep
RIM = 4  # the outline along the ground's top
STEEP = 1.2  # a wall steeper than this gradient gets the outline but no band
INK = "#FF3A2E4D"
MAX_SLOPE = 0.47  # steepest gradient of the drivable outline (about 25 degrees)
FLIGHT = 900  # flat landing room after a launch ramp
RUN_UP = 600  # level ground before a ramp
# Red gems stay where a driving car's body passes (its chassis reaches about 130 px above the
# ground), or just above the lip of a ramp, so all five can be taken without a perfect jump.
RED_REACH = 120
RED_FLIGHT = 70

# Tile images: path below the resource root "Resource/", natural size. Paths stored in the
# level keep the editor's "../../" prefix (levels live two folders below "Resource/").
# The names marked themed are swapped for the level theme's own picture by the loader.
TILES = [
    # key, image below Resource/, width, height, themed
    ("groundTop", "Images/Tiles/groundTop.png", 256, 64, True),
    ("decorSmall", "Images/Tiles/groundTopDecorSmall.png", 64, 32, True),
    ("decorLarge", "Images/Tiles/groundTopDecorLarge.png", 128, 64, True),
    ("fillDecor", "Images/Tiles/groundFillDecor.png", 128, 96, True),
    ("parallaxDecor", "Images/Tiles/parallaxDecor.png", 256, 320, True),
    ("ramp", "Images/Tiles/ramp.png", 208, 96, True),
    ("hill", "Images/Tiles/hill.png", 176, 80, True),
    ("box", "Images/Tiles/boxEmpty.png", 64, 64, True),
    ("gemBlue", "Images/Tiles/gemBlueStroked.png", 44, 44, False),
    ("gemRed", "Images/Tiles/gemRedStroked.png", 44, 44, False),
    ("finishFlag", "Images/Tiles/finishFlag.png", 96, 320, False),
    ("startFlag", "Images/Tiles/startFlag.png", 64, 160, False),
]
GID = {key: i + 1 for i, (key, *_rest) in enumerate(TILES)}
TILE_SIZE = {key: (w, h) for key, _p, w, h, _t in TILES}
FLIP_X = 0x80000000

THEMES = ("grass", "candy", "castle", "desert", "ice", "mountain", "mushroom")

# Surface textures of the terrain zones ("mud" in the candy theme comes from its own folder).
ZONE_FILL = {"mud": "mudFill.png", "water": "waterFill.png", "snow": "snowFill.png"}

PACKS = {
    "se.quorvel.trundlewop": "tree/Resource/se.quorvel.trundlewop/Levels",
    "se.quorvel.trundlewop2": "tree/Resource/se.quorvel.trundlewop2/Levels",
    "se.quorvel.trundlewop3": "tree/Packs/se.quorvel.trundlewop3/Levels",
}


def prop(name, value):
    kind = {bool: "bool", int: "int", float: "float", str: "string"}[type(value)]
    return {"name": name, "type": kind, "value": value}


def offset_line(pts, d):
    """The line `d` px inside the ground (to the right of travel, y down), corners mitred."""
    normals = []
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        n = math.hypot(xb - xa, yb - ya) or 1
        normals.append((-(yb - ya) / n, (xb - xa) / n))
    out = []
    for i, (x, y) in enumerate(pts):
        a = normals[max(0, i - 1)]
        b = normals[min(len(normals) - 1, i)]
        mx, my = a[0] + b[0], a[1] + b[1]
        m = math.hypot(mx, my) or 1
        mx, my = mx / m, my / m
        k = d / max(0.34, mx * a[0] + my * a[1])
        out.append((x + mx * k, y + my * k))
    return out


def band_runs(pts):
    """The stretches of the surface gentle enough for the band (walls get only the outline)."""
    runs, run = [], [pts[0]]
    for a, b in zip(pts, pts[1:]):
        steep = abs(b[1] - a[1]) > STEEP * abs(b[0] - a[0])
        if steep:
            if len(run) > 1:
                runs.append(run)
            run = [b]
        else:
            run.append(b)
    if len(run) > 1:
        runs.append(run)
    # a band ends with a round cap: pulled back by its half width, the cap stays off the wall beside it
    return [trim(trim(r, BAND / 2)[::-1], BAND / 2)[::-1] for r in runs]


def trim(pts, d):
    """The line with its first point moved `d` along the first segment (when that is long enough)."""
    (xa, ya), (xb, yb) = pts[0], pts[1]
    n = math.hypot(xb - xa, yb - ya)
    if n <= 2 * d:
        return pts
    return [(xa + (xb - xa) * d / n, ya + (yb - ya) * d / n)] + pts[1:]


def chunks(pts, n=12):
    """A long line in pieces of up to n segments, each starting where the last ended."""
    return [pts[i:i + n + 1] for i in range(0, len(pts) - 1, n)]


class Track:
    """One level under construction: a cursor runs left to right along the ground line."""

    def __init__(self, theme, level):
        if theme not in THEMES:
            raise ValueError(f"unknown theme {theme}")
        self.theme = theme
        self.level = level
        self.x = float(WALL_W)
        self.y = float(BASE_Y)
        # the opening wall is the face of a plateau that fills the view behind the start, as at the end
        self.pts = [(-START_LAND, BASE_Y - END_WALL_H), (WALL_W, BASE_Y - END_WALL_H), (WALL_W, BASE_Y)]
        self.flats = []  # (x0, x1, y): stretches of level ground
        self.ground = []  # ground layer objects
        self.surface = []  # zone fills
        self.objects = []  # gems, obstacles, sensors, finish, start
        self.reds = []  # (x, height above ground)
        self.blues = []
        self.front = []  # decorations in front of the cars
        self.back = []  # decorations behind the ground
        self.edge = []  # the band of the ground's top
        self.rim = []  # the outline along it
        self.busy = []  # (x0, x1): stretches holding a ramp, hill, box or zone

    # -- the outline ------------------------------------------------------------------
    def _point(self, x, y):
        if x <= self.pts[-1][0] + 0.5:
            self.pts[-1] = (self.pts[-1][0], y)
        else:
            self.pts.append((x, y))
        self.x, self.y = x, y

    def flat(self, n, gems=0, red=None, gem_h=80):
        x0 = self.x
        self._point(self.x + n, self.y)
        self.flats.append((x0, self.x, self.y))
        self._gem_row(x0 + 120, self.x - 120, gems, gem_h)
        if red is not None:
            self.reds.append(((x0 + self.x) / 2, min(red, RED_REACH)))

    def slope(self, n, dy, gems=0, red=None, gem_h=80):
        if abs(dy) / n > MAX_SLOPE:
            raise ValueError(f"slope {dy}/{n} too steep")
        x0 = self.x
        steps = max(1, int(n // 256))
        y0 = self.y
        for i in range(1, steps + 1):
            self._point(x0 + n * i / steps, y0 + dy * i / steps)
        self._gem_row(x0 + 100, self.x - 100, gems, gem_h)
        if red is not None:
            self.reds.append(((x0 + self.x) / 2, min(red, RED_REACH)))

    def waves(self, n, amp, count, gems=0, red=None, gem_h=90):
        """`count` smooth humps of height `amp` (negative amp: dips)."""
        wl = n / count
        if abs(amp) * math.pi / wl > MAX_SLOPE:
            raise ValueError(f"waves {amp}/{wl} too steep")
        x0, y0 = self.x, self.y
        steps = max(8, int(n // 64))
        for i in range(1, steps + 1):
            t = i / steps
            self._point(x0 + n * t, y0 - amp * 0.5 * (1 - math.cos(2 * math.pi * count * t)))
        self._gem_row(x0 + 100, self.x - 100, gems, gem_h)
        if red is not None:
            # on the crest of the middle hump
            k = count // 2
            self.reds.append((x0 + wl * (k + 0.5), min(red, RED_REACH)))

    def pit(self, width, depth, zone=None, gems=0, red=None, jump=True):
        """A dip with a flat floor and straight sides; optionally a zone on its floor."""
        side = depth / 0.3  # gentle enough for the weakest car to climb out from a standstill
        x0 = self.x
        if jump:
            self.sensor("jump", x0 - 520, 140)
        self._point(self.x + side, self.y + depth)
        f0 = self.x
        self._point(self.x + width, self.y)
        self.flats.append((f0, self.x, self.y))
        if zone:
            self._zone(zone, f0 + 40, self.x - 40)
        self.sensor("right", f0 + 60, 120)
        self._point(self.x + side, self.y - depth)
        # an arc of gems over the dip for a jumping car
        if gems:
            span = self.x - x0
            for i in range(gems):
                t = (i + 1) / (gems + 1)
                self.blues.append((x0 + span * t, 140 + 180 * math.sin(math.pi * t)))
        if red is not None:
            self.reds.append(((x0 + self.x) / 2, min(red, RED_REACH)))
        self.busy.append((x0, self.x))

    # -- pieces on level ground --------------------------------------------------------
    def run_up(self):
        """Level ground before a ramp: a car that meets a ramp slowly, straight off a climb,
        can stall with its belly on the lip."""
        have = 0
        if self.flats and abs(self.flats[-1][1] - self.x) < 0.5:
            have = self.flats[-1][1] - self.flats[-1][0]
        if have < RUN_UP:
            self.flat(RUN_UP - have)

    def ramp(self, width=208, height=96, gems=0, red=None, boost=False):
        """A launch ramp, then a long landing stretch. A mirrored ramp stands behind it: a car
        that reaches a bare lip too slowly can stall with its belly on the edge and its front
        wheel in the air, and a computer car cannot jump itself free."""
        self.run_up()
        x0 = self.x
        self._tile("ramp", x0, self.y, width, height, ground=True, pe="ramp")
        self._tile("ramp", x0 + width, self.y, width, height, ground=True, pe="ramp", flip=True)
        if boost:
            # a jump near the top sends computer cars higher
            self.sensor("jump", x0 + width * 0.75, width * 0.25, top=self.y - height - 40)
        self.flat(2 * width + FLIGHT)
        self._flight_gems(x0 + width, height, gems, red)
        self.busy.append((x0, x0 + 2 * width + 200))

    def tent(self, width=208, height=96, gems=0, red=None):
        """A ramp and a mirrored ramp back to back: up, over and down."""
        self.run_up()
        x0 = self.x
        self._tile("ramp", x0, self.y, width, height, ground=True, pe="ramp")
        self._tile("ramp", x0 + width, self.y, width, height, ground=True, pe="ramp", flip=True)
        self.flat(2 * width + FLIGHT * 0.6)
        self._flight_gems(x0 + width, height, gems, red)
        self.busy.append((x0, x0 + 2 * width + 100))

    def hill(self, width=528, height=80, gems=0, red=None):
        x0 = self.x
        self._tile("hill", x0, self.y, width, height, ground=True, pe="hill")
        self.flat(width + 300)
        for i in range(gems):
            t = (i + 1) / (gems + 1)
            self.blues.append((x0 + width * t, 60 + height * math.sin(math.pi * t) + 30))
        if red is not None:
            self.reds.append((x0 + width / 2, height + min(red, RED_REACH - 30)))
        self.busy.append((x0, x0 + width))

    def boxes(self, count=1, stack=1, gems=0, red=None, delay=None):
        """Loose boxes to push or jump over; a jump sensor in front for computer cars."""
        self.sensor("jump", self.x + 60, 140)
        self.flat(560)
        x0 = self.x
        size = TILE_SIZE["box"][0]
        for c in range(count):
            for s in range(stack):
                props = [prop("delay", delay)] if delay else []
                self._tile("box", x0 + c * (size + 4), self.y - s * size, size, size,
                           kind="obstacles", props=props)
        self.busy.append((x0 - 560, x0 + count * (size + 4)))
        self.flat(count * (size + 4) + 700)
        self._flight_gems(x0 - 200, 60, gems, red)

    def bumps(self, count=3, radius=40, gems=0):
        """Small round bumps half sunk in the ground (solid "mockup" circles)."""
        x0 = self.x
        spacing = 360
        for i in range(count):
            cx = x0 + 200 + i * spacing
            cy = self.y + radius - 16  # 16 px high: even the sled's low belly clears it
            # the body is the whole circle; the picture is the part above the ground, a mound in the
            # theme's top colour with the outline
            self.ground.append(self._obj(
                "bump", "mockup", cx - radius, cy - radius, 2 * radius, 2 * radius,
                ellipse=True, visible=False,
                props=[prop("elipse", True), prop("radius", radius)]))
            half = math.acos((cy - self.y) / radius)
            cap = [(cx - radius * math.sin(half - 2 * half * k / 12), cy - radius * math.cos(half - 2 * half * k / 12))
                   for k in range(13)]
            colour = "#FF" + art.THEMES[self.theme][6].lstrip("#").upper()
            self.ground.append(self._obj("bumpCap", "", 0, 0, 0, 0, polygon=cap,
                                         props=[prop("fillColor", colour), prop("strokeColor", INK),
                                                prop("strokeWidth", RIM)]))
        self.flat(200 + count * spacing + 200, gems=gems)
        self.busy.append((x0, self.x))

    def zone(self, kind, n, gems=0, red=None):
        """A level stretch covered by mud, water or snow."""
        x0 = self.x
        self.flat(n, gems=gems, red=red)
        self._zone(kind, x0 + 40, self.x - 40)
        self.busy.append((x0, self.x))

    # -- helpers -------------------------------------------------------------------------
    def _zone(self, kind, x0, x1):
        y = self.y
        self.objects.append(self._obj(kind, "terrain", x0, y - 48, x1 - x0, 72,
                                      props=[prop("terrainType", kind)]))
        # a strip from 6 px above the ground to 30 below it, with round ends
        top, bottom = y - 6, y + 30
        r, cy = (bottom - top) / 2, (top + bottom) / 2
        poly = [(x1 + r * math.sin(math.pi * k / 8), cy - r * math.cos(math.pi * k / 8)) for k in range(9)]
        poly += [(x0 - r * math.sin(math.pi * k / 8), cy + r * math.cos(math.pi * k / 8)) for k in range(9)]
        self.surface.append(self._obj(kind, "fillArea", 0, 0, 0, 0, polygon=poly,
                                      props=[prop("fill", ZONE_FILL[kind])]))
        self.surface.append(self._line(kind + "Rim", poly + [poly[0]], INK, 3))

    def _flight_gems(self, x_lip, height, gems, red):
        for i in range(gems):
            t = (i + 1) / (gems + 1)
            self.blues.append((x_lip + 120 + 560 * t, height + 80 + 200 * math.sin(math.pi * t)))
        if red is not None:
            self.reds.append((x_lip + 400, height + min(red, RED_FLIGHT)))

    def _gem_row(self, x0, x1, count, height):
        for i in range(count):
            t = (i + 0.5) / count
            self.blues.append((x0 + (x1 - x0) * t, height))

    def sensor(self, kind, x, width, top=None, height=None):
        """An AI steering sensor straddling the ground at x (its left edge)."""
        y = self.surf(x) if self._covers(x) else self.y
        top = y - 70 if top is None else top
        height = (y + 24 - top) if height is None else height
        self.objects.append(self._obj("dummySensor", kind, x, top, width, height))

    def _covers(self, x):
        return self.pts[2][0] <= x <= self.pts[-1][0]

    def surf(self, x):
        pts = self.pts
        for (xa, ya), (xb, yb) in zip(pts[2:], pts[3:]):
            if xa <= x <= xb:
                if xb == xa:
                    return min(ya, yb)
                return ya + (yb - ya) * (x - xa) / (xb - xa)
        return pts[-1][1]

    def _obj(self, name, kind, x, y, w, h, props=None, gid=None, polygon=None, ellipse=False,
             visible=True):
        o = {"name": name, "type": kind, "x": round(x, 2), "y": round(y, 2), "width": round(w, 2),
             "height": round(h, 2), "rotation": 0, "visible": visible}
        if gid is not None:
            o["gid"] = gid
        if polygon is not None:
            o["polygon"] = [{"x": round(px, 2), "y": round(py, 2)} for px, py in polygon]
        if ellipse:
            o["ellipse"] = True
        if props:
            o["properties"] = props
        return o

    def _line(self, name, pts, colour, width):
        """A drawn line, no body: x, y is its first point, the points follow relative to it."""
        x0, y0 = pts[0]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        o = self._obj(name, "", x0, y0, 0, 0,
                      props=[prop("strokeColor", colour), prop("strokeWidth", width)])
        o["polyline"] = [{"x": round(px - x0, 2), "y": round(py - y0, 2)} for px, py in pts]
        return o

    def _tile(self, key, x, y_bottom, w, h, kind="", ground=False, pe=None, flip=False, props=None,
              name=None, rotation=0, layer=None):
        gid = GID[key] | (FLIP_X if flip else 0)
        p = list(props or [])
        if pe:
            p.insert(0, prop("peName", pe))
        o = self._obj(name or key, "ground" if ground else kind, x, y_bottom - h, w, h, props=p,
                      gid=gid)
        o["y"] = round(y_bottom, 2)  # tile objects are placed by their bottom-left corner
        o["rotation"] = round(rotation, 3)
        (self.ground if layer is None else layer).append(o)
        return o

    # -- finishing ---------------------------------------------------------------------
    def finish(self):
        # finish line and run-out, then the closing wall
        fx = self.x + 300
        self.flat(300 + RUNOUT)
        self.finish_x = fx
        self.objects.append(self._obj("finish", "finish", fx, self.y - 640, 64, 700))
        self._tile("finishFlag", fx - 16, self.y + 8, 96, 320, name="finishFlag", layer=self.objects)
        # the closing wall is the face of a grassy plateau that fills the view past the track's end
        end = self.x
        top = self.y - END_WALL_H
        far = end + WALL_W + END_LAND
        self.pts += [(end, top), (far, top), (far, MAP_H), (-START_LAND, MAP_H)]
        self.flats.append((end, far, top))
        self.track_end = end + WALL_W
        self.width = far

    def build_decor(self, seed):
        rnd = Lcg(seed)
        top = self.pts[2:-4]
        # level stretches keep their ground boxes (2 px below the outline, so their corners never
        # meet a wheel; the race's backdrop follows their heights), hidden: the band below draws the top
        for x0, x1, y in self.flats:
            x = x0
            while x1 - x > 1:
                w = min(256, x1 - x)
                if 0 < x1 - x - w < 96:
                    w = (x1 - x) / 2
                self._tile("groundTop", x, y + 66, w, 64, ground=True, name="groundTop")["visible"] = False
                x += w
        # the ground's top: a band in the theme's top colour just inside the outline and the outline
        # itself, as lines along the whole surface, so slopes and flats join without steps or seams
        surface = self.pts[:-2]
        colour = "#FF" + art.THEMES[self.theme][6].lstrip("#").upper()
        for run in band_runs(surface):
            for piece in chunks(offset_line(run, BAND / 2 + RIM / 2 - 1)):
                self.edge.append(self._line("groundBand", piece, colour, BAND))
        for piece in chunks(surface):
            self.rim.append(self._line("groundRim", piece, INK, RIM))
        # stones in the ground, tufts in front, trees behind
        x = 500.0
        while x < self.track_end - 600:
            y = self.surf(x)
            self._tile("fillDecor", x, y + 150 + rnd.next(100), 128, 96, name="groundFillDecor")
            x += 700 + rnd.next(700)
        x = 300.0
        while x < self.track_end - 300:
            if not self._busy(x, 64):
                self._tile("decorSmall", x, self.surf(x + 32) + 12, 64, 32, name="decorSmall",
                           layer=self.front)
            x += 500 + rnd.next(900)
        x = 200.0
        while x < self.track_end - 400:
            if not self._busy(x, 128):
                self._tile("decorLarge", x, self.surf(x + 64) + 14, 128, 64, name="decorLarge",
                           layer=self.back)
            x += 700 + rnd.next(1100)
        x = 100.0
        while x < self.track_end - 400:
            self._tile("parallaxDecor", x, self.surf(x + 128) + 40, 256, 320, name="parallaxDecor",
                       layer=self.back)
            x += 900 + rnd.next(1300)

    def _busy(self, x, w):
        return any(a - 40 < x + w and x < b + 40 for a, b in self.busy)

    def to_tiled(self, seed):
        self.build_decor(seed)
        start_y = self.surf(START_X) - 140
        objects = []
        # the five red gems come first: the loader numbers gems in file order and a red gem
        # keeps its slot in the progress record by that number
        if len(self.reds) != 5:
            raise ValueError(f"level needs five red gems, has {len(self.reds)}")
        for i, (x, h) in enumerate(sorted(self.reds)):
            objects.append(self._gem(x, h, f"redGem{i + 1}", red=True))
        for x, h in sorted(self.blues):
            if any(abs(x - rx) < 90 for rx, _rh in self.reds):
                continue  # a red gem stands there
            objects.append(self._gem(x, h, "gem"))
        objects += self.objects
        objects.append(self._obj("Car Start", "", START_X - 32, start_y - 32, 64, 64, visible=False))
        self._tile("startFlag", START_X + 140, self.surf(START_X + 140) + 8, 64, 160,
                   name="startFlag", layer=objects)
        right = self._obj("dummySensor", "right", WALL_W + 8, self.surf(START_X) - 240,
                          START_X - WALL_W + 100, 264)
        objects.append(right)
        terrain = self._obj("terrain", "fillArea", 0, 0, 0, 0, polygon=self.pts,
                            props=[prop("isGround", True)])
        layers = [
            ("Background", self.back),
            ("Terrain", [terrain]),
            ("Edge", self.edge),
            ("Rim", self.rim),
            ("Ground", self.ground),
            ("Surface", self.surface),
            ("Objects", objects),
            ("Player", self.front),
        ]
        next_id = 1
        out_layers = []
        for lid, (name, objs) in enumerate(layers, start=1):
            for o in objs:
                o["id"] = next_id
                next_id += 1
            out_layers.append({"id": lid, "name": name, "type": "objectgroup", "draworder": "topdown",
                               "opacity": 1, "visible": True, "x": 0, "y": 0,
                               "objects": [order_keys(o) for o in objs]})
        width_tiles = math.ceil(self.width / TILE)
        return {
            "compressionlevel": -1,
            "height": MAP_H // TILE,
            "infinite": False,
            "layers": out_layers,
            "nextlayerid": len(out_layers) + 1,
            "nextobjectid": next_id,
            "orientation": "orthogonal",
            "properties": [prop("theme", self.theme), prop("world", "grassland")],
            "renderorder": "right-down",
            "tiledversion": "1.10.2",
            "tileheight": TILE,
            "tilesets": [tileset()],
            "tilewidth": TILE,
            "type": "map",
            "version": "1.10",
            "width": width_tiles,
        }

    def _gem(self, x, h, name, red=False):
        w, gh = TILE_SIZE["gemBlue"]
        cy = self.surf(x) - h
        o = self._obj(name, "coin", x - w / 2, cy + gh / 2, w, gh,
                      gid=GID["gemRed" if red else "gemBlue"],
                      props=[prop("isRed", True)] if red else None)
        return o


def order_keys(o):
    keys = ["id", "name", "type", "gid", "x", "y", "width", "height", "rotation", "visible",
            "ellipse", "polygon", "polyline", "properties"]
    return {k: o[k] for k in keys if k in o}


def tileset():
    tiles = []
    for i, (_key, path, w, h, _themed) in enumerate(TILES):
        tiles.append({"id": i, "image": "../../" + path, "imagewidth": w, "imageheight": h})
    return {
        "columns": 0,
        "firstgid": 1,
        "grid": {"height": 1, "orientation": "orthogonal", "width": 1},
        "margin": 0,
        "name": "tiles",
        "spacing": 0,
        "tilecount": len(tiles),
        "tileheight": max(t["imageheight"] for t in tiles),
        "tiles": tiles,
        "tilewidth": max(t["imagewidth"] for t in tiles),
    }


class Lcg:
    """A tiny fixed random sequence so that a rebuild writes the same files."""

    def __init__(self, seed):
        self.s = seed * 2654435761 % 2**32 or 1

    def next(self, n):
        self.s = (self.s * 1103515245 + 12345) % 2**31
        return self.s % max(1, int(n))


def build_level(desc, level, target):
    """Runs the level's steps, then soft humps with gems until the track is `target` px
    from the start to the finish line, so later levels take longer."""
    t = Track(desc["theme"], level)
    t.flat(START_X + 250 - WALL_W)
    for step in desc["track"]:
        op, *args = step
        kwargs = args.pop() if args and isinstance(args[-1], dict) else {}
        getattr(t, op)(*args, **kwargs)
    while True:
        rest = target - (t.x + 300 - START_X)
        if rest < 600:
            break
        n = min(2400, rest)
        t.waves(n - 400, 40, max(1, round(n / 1200)), gems=max(2, int(n // 400)))
        t.flat(400)
    t.finish()
    return t


def target_length(pack_index, level):
    return 21000 + 1200 * (level - 1) + 1500 * pack_index


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(data, indent=1) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--only", action="append", default=[], help="PACK:N, e.g. se.quorvel.trundlewop:1")
    ap.add_argument("--speed", type=float, default=600.0,
                    help="average car speed in map px/s for the time estimate (default 600)")
    args = ap.parse_args()
    wanted = {tuple(s.rsplit(":", 1)) for s in args.only}
    for k, (pack, levels) in enumerate(levels_def.PACKS.items()):
        for n, desc in enumerate(levels, start=1):
            if wanted and (pack, str(n)) not in wanted:
                continue
            if desc == levels_def.TILED:
                print(f"{pack} world{n}: edited in Tiled, left as it is")
                continue
            t = build_level(desc, n, target_length(k, n))
            data = t.to_tiled(seed=hash_seed(pack, n))
            path = os.path.join(ASSETS, "src", PACKS[pack], f"world{n}.json")
            write_json(path, data)
            dist = t.finish_x - START_X
            print(f"{pack} world{n}: {desc['theme']:9s} {dist:7.0f} px to the finish,"
                  f" about {dist / args.speed:4.0f} s at {args.speed:.0f} px/s")
    if not wanted:
        shapes = shapes_def.build()
        write_json(os.path.join(ASSETS, "src", "tree", "Resource", "Physics", "customShapes.json"),
                   shapes)
        print("Resource/Physics/customShapes.json:", ", ".join(shapes))
        write_images_list()


def write_images_list():
    """IMAGES.txt: every picture the levels, the pack catalogue and the promo fallback name."""
    _errors, used = check_levels.check_files(check_levels.default_files(), None)
    themes = set()
    for t in THEMES:
        themes |= {f"Resource/Images/Tiles/Themes/{t}/{f}" for f in check_levels.THEME_FILES}
    themes |= {"Resource/Images/Tiles/Themes/candy/mudFill.png",
               "Resource/Images/Tiles/Themes/candy/mudFillSolid.png"}
    editor = {f"Resource/Images/Tiles/{f}" for f in check_levels.THEMED}
    packs = set()
    for pack, levels in levels_def.PACKS.items():
        for n in range(1, len(levels) + 1):
            packs.add(f"Resource/{pack}/Levels/{n}.png")
        packs |= {f"Resource/{pack}/Backgrounds/floor_levelscene.jpg",
                  f"Resource/{pack}/Backgrounds/overlay.png"}
    tree = os.path.join(ASSETS, "src", "tree")
    with open(os.path.join(tree, "Dynamic_Content", "Resource", "Config", "content.json")) as f:
        catalogue = json.load(f)
    icons = {f"Dynamic_Content/Resource/Icons_Menu/{e['package']}.jpg" for e in catalogue["apps"]
             if e.get("source") != "advertisement"}
    icons.add("Dynamic_Content/Resource/Icons_Menu/defaulticon.jpg")
    with open(os.path.join(tree, "Promo", "Bundle", "promoConfig.json")) as f:
        promo = json.load(f)
    names = {"defaulticon.png", "defaultpromoicon.jpg"}
    for app in promo["apps"]:
        names |= {app[k] for k in ("icon", "promoicon") if app.get(k)}
        exp = app.get("experiment") or {}
        names |= {v for k, v in exp.items() if k.startswith("icon")}
    for section in ("mainmenu", "moregames", "thankyou"):
        if promo.get(section, {}).get("background"):
            names.add(promo[section]["background"])
    promo_files = {f"Promo/Bundle/Images/{n}" for n in names}
    sections = [
        ("Pictures the level maps use, below the resource root", used - themes),
        ("Every theme folder, complete (the loader swaps the themed tile names for these)", themes),
        ("Unthemed stand-ins of the themed tiles, shown only by the Tiled editor", editor),
        ("Pack folders: level thumbnails and level-screen backdrops (the third pack's go into"
         " its archive, sources under assets/src/*/Packs/se.quorvel.trundlewop3/)", packs),
        ("Pack grid tiles named by the pack catalogue", icons),
        ("Packaged promo pictures named by the promo fallback configuration", promo_files),
    ]
    size = {}
    for _key, path, w, h, themed in TILES:
        name = path.rsplit("/", 1)[1]
        size["Resource/" + path] = f"{w}x{h}"
        if themed:
            for t in THEMES:
                size[f"Resource/Images/Tiles/Themes/{t}/{name}"] = f"{w}x{h}"
    for t in THEMES:
        size[f"Resource/Images/Tiles/Themes/{t}/groundFill.png"] = "64x64 texture, repeats"
        size[f"Resource/Images/Tiles/Themes/{t}/parallax.png"] = "background, repeats sideways"
    for fill in ZONE_FILL.values():
        size["Resource/Images/Tiles/" + fill] = "64x64 texture, repeats"
    for fill in ("mudFill.png", "mudFillSolid.png"):
        size["Resource/Images/Tiles/Themes/candy/" + fill] = "64x64 texture, repeats"
    for p in packs:
        if p.endswith(".png") and "/Levels/" in p:
            size[p] = "140x160"

    def line(p):
        return f"{p}  {size[p]}" if p in size else p

    lines = ["# Made by make_levels.py; check_levels.py fails when a level uses a picture not listed.",
             "# Each line: path below the resource root, then the size the game draws it at."]
    for title, items in sections:
        lines += ["", f"# {title}"] + [line(p) for p in sorted(items)]
    with open(check_levels.IMAGES_TXT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def hash_seed(pack, n):
    return sum(ord(c) for c in pack) * 31 + n


if __name__ == "__main__":
    main()
