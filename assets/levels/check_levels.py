#!/usr/bin/env python3
"""Checks level maps and the physics shapes file against the rules the game's loader relies on.

Usage:
  check_levels.py                 check every pack under assets/src and the shapes file
  check_levels.py FILE.json ...   check the given level files
  check_levels.py --self-test     break a good level in known ways; every break must be caught
  check_levels.py --list-images   print every picture the levels use (below the resource root)
Exit status 0 when everything passed, 1 otherwise; one line per problem on stderr.
"""

import copy
import glob
import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
IMAGES_TXT = os.path.join(HERE, "IMAGES.txt")
SHAPES = os.path.join(ASSETS, "src", "tree", "Resource", "Physics", "customShapes.json")

THEMES = ("grass", "candy", "castle", "desert", "ice", "mountain", "mushroom")
THEMED = ("parallaxDecor.png", "groundTop.png", "hill.png", "ramp.png", "groundTopDecorSmall.png",
          "groundTopDecorLarge.png", "groundFillDecor.png", "boxEmpty.png")
THEME_FILES = ("parallax.png", "groundFill.png", "groundTop.png", "groundTopDecorSmall.png",
               "groundTopDecorLarge.png") + THEMED
TYPES = {"", "coin", "ground", "mockup", "obstacles", "terrain", "finish", "fillArea"}
SENSORS = {"jump", "left", "right"}
TILED_TYPES = {"bool": bool, "int": int, "float": (int, float), "string": str, "color": str,
               "file": str, "object": int, "class": dict}
FLIP_X, FLIP_Y, FLIP_D = 0x80000000, 0x40000000, 0x20000000
COLOUR = re.compile(r"^#[0-9A-Fa-f]{8}$")

SPEED = 600.0  # assumed average speed of a toy car, map px per second
MIN_S, MAX_S = 30, 90
MAX_SLOPE = 0.5  # drivable outline, about 26.5 degrees
RED_REACH = 200  # a red gem's centre above the ground, px
AI_ROOM = 900
# Ground seen below a car: half of the tallest content (480 units, a square screen) at the race's
# widest zoom (0.4), and room for the camera's hold. The outline must reach that far below its lowest
# stretch, or the bottom of a tall screen shows the backdrop through the ground.
VIEW_BELOW = 700
RUN_UP = 500  # level ground before a ramp, px  # computer cars start up to 3 x 2900 / 10 px behind the start


def is_num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def props_of(obj, where, err):
    """The object's properties as a dict, after checking Tiled's typed list form."""
    ps = obj.get("properties")
    if ps is None:
        return {}
    if not isinstance(ps, list):
        err(f"{where}: properties must be a list of {{name, type, value}}")
        return {}
    out = {}
    for i, p in enumerate(ps):
        if not isinstance(p, dict) or not {"name", "type", "value"} <= p.keys():
            err(f"{where}: property {i + 1} needs name, type and value")
            continue
        kind = TILED_TYPES.get(p["type"])
        if kind is None or not isinstance(p["value"], kind) or \
                (p["type"] != "bool" and isinstance(p["value"], bool)):
            err(f"{where}: property {p['name']} has a value that is not a {p['type']}")
        if i == 0 and p["value"] is False:
            # the loader drops all properties of an object whose first value is false
            err(f"{where}: first property {p['name']} is false, so none of its properties would apply")
        out[p["name"]] = p["value"]
    return out


def shape_kind(o):
    if "gid" in o:
        return "tile"
    if "polygon" in o or "polyline" in o:
        return "polygon"
    if o.get("ellipse"):
        return "ellipse"
    return "rect"


class Level:
    def __init__(self, data, name):
        self.d = data
        self.name = name
        self.errors = []

    def err(self, msg):
        self.errors.append(f"{self.name}: {msg}")

    def check(self):
        d = self.d
        if not isinstance(d, dict):
            self.err("not a JSON object")
            return self.errors
        for key, want in (("orientation", "orthogonal"), ("type", "map"), ("infinite", False)):
            if d.get(key) != want:
                self.err(f"{key} must be {json.dumps(want)}")
        if d.get("renderorder") not in ("right-down", "right-up", "left-down", "left-up"):
            self.err("renderorder missing")
        for key in ("width", "height", "tilewidth", "tileheight"):
            if not isinstance(d.get(key), int) or isinstance(d.get(key), bool) or d[key] <= 0:
                self.err(f"{key} must be a positive whole number")
        if "backgroundcolor" in d:
            self.err("backgroundcolor turns the race background white; leave it out")
        mp = props_of(d, "map", self.err)
        self.theme = mp.get("theme")
        if self.theme not in THEMES:
            self.err(f"map property theme must be one of {', '.join(THEMES)}")
        if not isinstance(mp.get("world"), str):
            self.err("map property world missing")
        self.check_tilesets()
        self.check_layers()
        return self.errors

    def check_tilesets(self):
        self.tiles = {}  # gid -> (image or None, tileset)
        for i, ts in enumerate(self.d.get("tilesets") or []):
            where = f"tileset {i + 1}"
            first = ts.get("firstgid")
            if not isinstance(first, int) or first < 1:
                self.err(f"{where}: firstgid must be a whole number from 1")
                continue
            if "source" in ts:
                self.err(f"{where}: external tilesets are not supported; embed it")
            elif "tiles" in ts and "image" not in ts:
                for t in ts["tiles"]:
                    if not isinstance(t.get("id"), int) or not isinstance(t.get("image"), str):
                        self.err(f"{where}: a tile needs an id and an image")
                        continue
                    self.tiles.setdefault(first + t["id"], ("collection", t["image"]))
            elif "image" in ts:
                for key in ("imagewidth", "imageheight", "tilewidth", "tileheight", "tilecount",
                            "columns"):
                    if not isinstance(ts.get(key), int) or ts[key] <= 0:
                        self.err(f"{where}: sheet needs a positive {key}")
                        break
                else:
                    for k in range(ts["tilecount"]):
                        self.tiles.setdefault(first + k, ("sheet", ts["image"]))
            else:
                self.err(f"{where}: needs image or tiles")
        if not self.tiles:
            self.err("no tiles in any tileset")

    def tile_image(self, gid, where):
        if gid & FLIP_D:
            self.err(f"{where}: diagonal flip is not supported")
        t = self.tiles.get(gid & ~(FLIP_X | FLIP_Y | FLIP_D))
        if t is None:
            self.err(f"{where}: tile id {gid} is in no tileset")
            return None
        kind, path = t
        if kind == "sheet":
            return "Resource/" + path
        if path.startswith("../../Images/Tiles/") and path[len("../../Images/Tiles/"):] in THEMED:
            return f"Resource/Images/Tiles/Themes/{self.theme}/" + path[len("../../Images/Tiles/"):]
        if not path.startswith("../../"):
            self.err(f"{where}: tile image {path} must lead from the level folder, '../../...'")
        return "Resource/" + path[6:]

    def check_layers(self):
        layers = self.d.get("layers")
        if not isinstance(layers, list) or not layers:
            self.err("no layers")
            return
        names = [ly.get("name") for ly in layers]
        if names.count("Player") != 1:
            self.err('needs exactly one layer named "Player" (the cars go below it)')
        ids = set()
        self.images = set(f"Resource/Images/Tiles/Themes/{self.theme}/{f}" for f in THEME_FILES)
        coins, starts, finishes, jumps, obstacles, ramps = [], [], [], [], [], []
        self.terrain = []
        for ly in layers:
            lname = ly.get("name")
            if ly.get("type") not in ("objectgroup", "tilelayer", "imagelayer"):
                self.err(f"layer {lname}: unknown type {ly.get('type')}")
            if isinstance(ly.get("properties"), list) and ly["properties"]:
                self.err(f"layer {lname}: layer properties in list form have no effect in the game")
            if ly.get("type") == "tilelayer":
                if "encoding" in ly or "compression" in ly:
                    self.err(f"layer {lname}: tile layers must be stored as CSV (plain data)")
                data = ly.get("data")
                if not isinstance(data, list):
                    self.err(f"layer {lname}: tile layer without data")
                    continue
                for gid in data:
                    if gid:
                        img = self.tile_image(gid, f"layer {lname}")
                        if img:
                            self.images.add(img.replace("Resource/../../", "Resource/"))
                continue
            for o in ly.get("objects", []) if ly.get("type") == "objectgroup" else []:
                oid = o.get("id")
                where = f"object {oid} ({o.get('name', '')!s})"
                if not isinstance(oid, int) or oid in ids:
                    self.err(f"{where}: object ids must be unique whole numbers")
                ids.add(oid)
                for key in ("x", "y"):
                    if not is_num(o.get(key)):
                        self.err(f"{where}: {key} must be a number")
                        break
                else:
                    self.check_object(o, where, coins, starts, finishes, jumps, obstacles, ramps)
        self.check_gems(coins)
        if len(starts) != 1:
            self.err(f'needs exactly one object named "Car Start", has {len(starts)}')
        if not finishes:
            self.err('needs a finish line (an object of type "finish")')
        elif not any(o.get("name") == "finish" for o in finishes):
            self.err('the finish line must be named "finish"')
        for o in obstacles:
            if not any(j["x"] + j["width"] <= o["x"] and o["x"] - (j["x"] + j["width"]) < 900
                       for j in jumps):
                self.err(f"obstacle {o['id']}: needs a jump sensor within 900 px before it")
        self.check_ramps(ramps)
        if starts and finishes and len(starts) == 1:
            self.check_track(starts[0], finishes)

    def check_object(self, o, where, coins, starts, finishes, jumps, obstacles, ramps):
        p = props_of(o, where, self.err)
        kind = shape_kind(o)
        t, name = o.get("type", ""), o.get("name", "")
        if not isinstance(t, str) or not isinstance(name, str):
            self.err(f"{where}: name and type must be text")
            return
        if kind == "tile":
            img = self.tile_image(o["gid"], where)
            if img:
                self.images.add(img)
        if kind in ("tile", "rect", "ellipse") and (not is_num(o.get("width")) or
                                                    not is_num(o.get("height"))):
            self.err(f"{where}: width and height must be numbers")
            return
        for key in ("fillColor", "strokeColor"):
            if key in p and not (isinstance(p[key], str) and COLOUR.match(p[key])):
                self.err(f"{where}: {key} must be #AARRGGBB")
        if "bodyType" in p and p["bodyType"] not in ("static", "dynamic"):
            self.err(f"{where}: bodyType must be static or dynamic")
        if name == "dummySensor":
            if t not in SENSORS:
                self.err(f"{where}: a dummySensor's type must be jump, left or right, not {t!r}")
            if kind != "rect" or o["width"] <= 0 or o["height"] <= 0:
                self.err(f"{where}: a dummySensor must be a rectangle")
            if t == "jump":
                jumps.append(o)
            return
        if t not in TYPES:
            self.err(f"{where}: unknown object type {t!r}")
        if name == "Car Start":
            starts.append(o)
            if kind != "rect" or p.get("isHidden"):
                self.err(f"{where}: the start point must be a plain rectangle without isHidden")
        if t == "coin":
            coins.append((o, p))
            if kind != "tile":
                self.err(f"{where}: a gem must be a tile object")
        elif t == "ground":
            if kind != "tile":
                self.err(f"{where}: ground must be a tile object")
            pe = p.get("peName")
            if pe is not None:
                if pe not in ("ramp", "hill"):
                    self.err(f"{where}: peName must be ramp or hill")
                else:
                    ramps.append((o, pe))
        elif t == "obstacles":
            obstacles.append(o)
            if kind != "tile":
                self.err(f"{where}: an obstacle must be a tile object")
            if "delay" in p and not (is_num(p["delay"]) and p["delay"] > 0):
                self.err(f"{where}: delay must be a positive number of ms")
            if "keep" in p and not isinstance(p["keep"], bool):
                self.err(f"{where}: keep must be a bool")
        elif t == "terrain":
            if p.get("terrainType") not in ("mud", "water", "snow"):
                self.err(f"{where}: terrainType must be mud, water or snow")
            if kind != "rect":
                self.err(f"{where}: a terrain zone must be a rectangle")
        elif t == "finish":
            finishes.append(o)
            if kind not in ("rect", "polygon"):
                self.err(f"{where}: the finish line must be a rectangle or polygon")
        elif t == "mockup":
            if p.get("elipse"):
                if not (is_num(p.get("radius")) and p["radius"] > 0):
                    self.err(f"{where}: an elipse mock-up needs a positive radius")
            elif not (p.get("rect") or p.get("polygon")):
                self.err(f"{where}: a mock-up needs rect, elipse or polygon, else it has no body")
        elif t == "fillArea":
            pts = o.get("polygon")
            if not isinstance(pts, list) or len(pts) < 3:
                self.err(f"{where}: a fill area must be a polygon of 3 or more points")
                return
            fill = p.get("fill")
            if fill is None:
                self.images.add(f"Resource/Images/Tiles/Themes/{self.theme}/groundFill.png")
            elif self.theme == "candy" and fill in ("mudFill.png", "mudFillSolid.png"):
                self.images.add(f"Resource/Images/Tiles/Themes/candy/{fill}")
            else:
                self.images.add("Resource/Images/Tiles/" + fill)
            if name.lower() == "terrain" and not p.get("noBody"):
                if p.get("isGround") is not True:
                    self.err(f"{where}: terrain outline needs isGround, or cars can never jump on it")
                self.terrain.append([(o["x"] + q["x"], o["y"] + q["y"]) for q in pts])

    def check_gems(self, coins):
        self.red_objs = [o for o, p in coins if p.get("isRed")]
        reds = [i for i, (_o, p) in enumerate(coins, start=1) if p.get("isRed")]
        if len(reds) != 5:
            self.err(f"needs five red gems, has {len(reds)}")
        elif reds != [1, 2, 3, 4, 5]:
            # a red gem keeps its slot in the progress record by its gem number (1 to 5)
            self.err(f"red gems must be the first five gems in file order, are gems {reds}")
        for o, p in coins:
            if "isRed" in p and p["isRed"] is not True:
                self.err(f"object {o.get('id')}: isRed must be true or absent")
        if len(coins) < 10:
            self.err(f"only {len(coins)} gems")

    def check_ramps(self, ramps):
        for o, pe in ramps:
            w, h = o["width"], o["height"]
            if pe == "hill" and w < 5.4 * h:
                self.err(f"hill {o['id']}: {w} x {h} is too steep (width at least 5.4 x height)")
            if pe == "ramp" and h > 0.5 * w:
                self.err(f"ramp {o['id']}: {w} x {h} is too steep")
            if pe == "ramp" and not o["gid"] & FLIP_X and self.terrain:
                base = o["y"]
                level = [self.surface(o["x"] - dx) for dx in range(0, RUN_UP + 1, 50)]
                if any(y is None or abs(y - base) > 3 for y in level):
                    # met slowly, straight off a climb, a car stalls with its belly on the lip
                    self.err(f"ramp {o['id']}: needs {RUN_UP} px of level ground before it")
            if pe == "ramp" and o["gid"] & FLIP_X:
                # a mirrored ramp shows its upright back to a car coming from the left
                if not any(q is not o and qpe == "ramp" and not q["gid"] & FLIP_X and
                           abs(q["x"] + q["width"] - o["x"]) < 1 and q["height"] >= h
                           for q, qpe in ramps):
                    self.err(f"ramp {o['id']}: a mirrored ramp must stand right behind a ramp")

    def surface(self, x):
        """Top of the terrain outline at x (smallest y of its crossings), or None."""
        best = None
        for poly in self.terrain:
            for (xa, ya), (xb, yb) in zip(poly, poly[1:] + poly[:1]):
                if xa == xb or not (min(xa, xb) <= x <= max(xa, xb)):
                    continue
                y = ya + (yb - ya) * (x - xa) / (xb - xa)
                best = y if best is None else min(best, y)
        return best

    def check_track(self, start, finishes):
        if not self.terrain:
            self.err('no terrain outline (a fillArea polygon named "terrain")')
            return
        sx = start["x"] + start.get("width", 0) / 2
        sy = start["y"] + start.get("height", 0) / 2
        fx = min(f["x"] for f in finishes)
        ground = self.surface(sx)
        if ground is None or not 100 <= ground - sy <= 400:
            self.err("the start point must stand 100 to 400 px above the ground")
        if self.surface(sx - AI_ROOM) is None:
            self.err(f"needs {AI_ROOM} px of ground behind the start for the computer cars")
        if fx <= sx:
            self.err("the finish must lie right of the start")
            return
        seconds = (fx - sx) / SPEED
        if not MIN_S <= seconds <= MAX_S:
            self.err(f"start to finish is {fx - sx:.0f} px, about {seconds:.0f} s at {SPEED:.0f} px/s;"
                     f" keep it within {MIN_S} to {MAX_S} s")
        bottom = self.d["height"] * self.d["tileheight"] - 8
        xs = [sx - AI_ROOM + 16 * i for i in range(int((fx + 300 - sx + AI_ROOM) // 16) + 1)]
        ys = [self.surface(x) for x in xs]
        for x, y in zip(xs, ys):
            if y is None or y >= bottom:
                self.err(f"no ground at x {x:.0f}: a car would fall out of the map")
                return
        for x, y, prev in zip(xs[1:], ys[1:], ys):
            if abs(y - prev) / 16 > MAX_SLOPE:
                self.err(f"ground at x {x:.0f} is too steep to climb")
                return
        deepest = max(y for y in ys if y is not None)
        if max(y for poly in self.terrain for _x, y in poly) < deepest + VIEW_BELOW:
            self.err(f"the terrain outline ends less than {VIEW_BELOW} px below its deepest stretch"
                     f" (y {deepest:.0f}): tall screens see under the ground")
        for poly in self.terrain:
            for a, b in zip(poly, poly[1:] + poly[:1]):
                if math.dist(a, b) < 1:
                    self.err(f"terrain points {a} and {b} are closer than 1 px (the chain needs gaps)")
        for o in getattr(self, "red_objs", []):
            cx, cy = o["x"] + o["width"] / 2, o["y"] - o["height"] / 2
            ground = self.surface(cx)
            if ground is not None and ground - cy > RED_REACH:
                self.err(f"red gem {o['id']} floats {ground - cy:.0f} px above the ground,"
                         f" out of a driving car's reach")


def check_shapes(data, name="customShapes.json"):
    errs = []
    cars = ("icecreamtruck", "ambulance", "firetruck", "policecar", "ufo", "sled")
    if not isinstance(data, dict):
        return [f"{name}: not a JSON object"]
    for key in cars + ("ramp", "hill"):
        if key not in data:
            errs.append(f"{name}: no shapes for {key}")
    for key, fixtures in data.items():
        where = f"{name}: {key}"
        if not isinstance(fixtures, list) or not fixtures:
            errs.append(f"{where}: needs a list of fixtures")
            continue
        ids = set()
        for i, f in enumerate(fixtures, start=1):
            w = f"{where} fixture {i}"
            if f.get("pe_fixture_id") not in ("", "roof", "rear", "front"):
                errs.append(f"{w}: pe_fixture_id must be '', roof, rear or front")
            ids.add(f.get("pe_fixture_id"))
            for k in ("density", "friction", "bounce"):
                if not is_num(f.get(k)):
                    errs.append(f"{w}: {k} must be a number")
            flt = f.get("filter", {})
            if not all(isinstance(flt.get(k), int) for k in ("categoryBits", "maskBits", "groupIndex")):
                errs.append(f"{w}: filter needs categoryBits, maskBits and groupIndex")
            sensor = f.get("isSensor", False)
            if key in cars and not sensor and flt.get("groupIndex") != -1:
                errs.append(f"{w}: solid car fixtures need group -1, or cars would collide")
            if f.get("pe_fixture_id") and sensor is not True:
                errs.append(f"{w}: flip sensors must be sensors")
            shape = f.get("shape")
            if shape is None:
                if not (is_num(f.get("radius")) and f["radius"] > 0):
                    errs.append(f"{w}: needs shape or a positive radius")
                continue
            if not isinstance(shape, list) or len(shape) % 2 or not 6 <= len(shape) <= 16 or \
                    not all(is_num(c) for c in shape):
                errs.append(f"{w}: shape must hold 3 to 8 x, y pairs")
                continue
            pts = list(zip(shape[0::2], shape[1::2]))
            crosses = [(b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])
                       for a, b, c in zip(pts, pts[1:] + pts[:1], pts[2:] + pts[:2])]
            if not (all(c > 1e-6 for c in crosses) or all(c < -1e-6 for c in crosses)):
                errs.append(f"{w}: polygon must be convex without repeated points")
        if key in cars and not {"roof", "rear", "front"} <= ids:
            errs.append(f"{where}: needs roof, rear and front sensors, or it is never put back")
    return errs


def default_files():
    files = sorted(glob.glob(os.path.join(ASSETS, "src", "tree", "Resource", "*", "Levels", "world*.json")))
    files += sorted(glob.glob(os.path.join(ASSETS, "src", "tree", "Packs", "*", "Levels", "world*.json")))
    return files


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def check_files(files, images_listed):
    errors, used = [], set()
    for path in files:
        name = os.path.relpath(path, ASSETS)
        try:
            data = load(path)
        except (OSError, ValueError) as e:
            errors.append(f"{name}: cannot read: {e}")
            continue
        lv = Level(data, name)
        errors += lv.check()
        used |= getattr(lv, "images", set())
    if images_listed is not None:
        for img in sorted(used - images_listed):
            errors.append(f"IMAGES.txt: {img} is used by a level but not listed")
    return errors, used


def listed_images():
    if not os.path.exists(IMAGES_TXT):
        return set()
    with open(IMAGES_TXT, encoding="utf-8") as f:
        return {ln.split()[0] for ln in f if ln.strip() and not ln.startswith("#")}


def self_test():
    """Each broken copy of a good level must fail with the expected complaint."""
    good = load(default_files()[0])

    def objs(m):
        return [o for ly in m["layers"] for o in ly.get("objects", [])]

    def named(m, n):
        return [o for o in objs(m) if o.get("name") == n]

    def typed(m, t):
        return [o for o in objs(m) if o.get("type") == t]

    def drop(m, pred):
        for ly in m["layers"]:
            ly["objects"] = [o for o in ly.get("objects", []) if not pred(o)]

    def swap_first_red(m):
        ly = next(ly for ly in m["layers"] if any(o.get("type") == "coin" for o in ly["objects"]))
        coins = [i for i, o in enumerate(ly["objects"]) if o.get("type") == "coin"]
        a, b = coins[0], coins[5]
        ly["objects"][a], ly["objects"][b] = ly["objects"][b], ly["objects"][a]

    def terrain_gap(m):
        poly = named(m, "terrain")[0]["polygon"]
        x0 = poly[len(poly) // 3]["x"]
        for p in poly:
            if x0 <= p["x"] <= x0 + 400:
                p["y"] = m["height"] * m["tileheight"]

    def shallow_terrain(m):
        for p in named(m, "terrain")[0]["polygon"]:
            p["y"] = min(p["y"], 1664)

    def add_box_without_jump(m):
        box = dict(typed(m, "obstacles")[0]) if typed(m, "obstacles") else None
        start = named(m, "Car Start")[0]
        box = box or {"gid": 8, "width": 64, "height": 64, "rotation": 0, "visible": True}
        box.update({"id": 99999, "name": "box", "type": "obstacles", "x": start["x"] + 300,
                    "y": start["y"] + 160})
        drop(m, lambda o: o.get("type") == "jump")
        m["layers"][-1]["objects"].append(box)

    cases = [
        ("no Player layer", lambda m: m["layers"][-1].update(name="Front"), '"Player"'),
        ("no start", lambda m: drop(m, lambda o: o.get("name") == "Car Start"), "Car Start"),
        ("no finish", lambda m: drop(m, lambda o: o.get("type") == "finish"), "finish line"),
        ("finish unnamed", lambda m: typed(m, "finish")[0].update(name="goal"), 'named "finish"'),
        ("four red gems", lambda m: drop(m, lambda o: o.get("name") == "redGem3"), "five red gems"),
        ("red gem after a blue one", swap_first_red, "first five gems"),
        ("sensor untyped", lambda m: named(m, "dummySensor")[0].update(type="jmup"), "jump, left or right"),
        ("unknown theme", lambda m: m["properties"][0].update(value="lava"), "theme must be"),
        ("property first false", lambda m: named(m, "redGem1")[0]["properties"].insert(
            0, {"name": "keep", "type": "bool", "value": False}), "first property"),
        ("string typed bool", lambda m: named(m, "redGem2")[0]["properties"][0].update(value="true"),
         "not a bool"),
        ("terrain not ground", lambda m: named(m, "terrain")[0].pop("properties"), "isGround"),
        ("hole in the ground", terrain_gap, "no ground"),
        ("shallow ground", shallow_terrain, "tall screens see under the ground"),
        ("box without jump", add_box_without_jump, "jump sensor"),
        ("gid outside tilesets", lambda m: typed(m, "coin")[7].update(gid=500), "in no tileset"),
        ("encoded tile layer", lambda m: m["layers"].append(
            {"id": 50, "name": "T", "type": "tilelayer", "data": "AAAA", "encoding": "base64"}), "CSV"),
        ("white background", lambda m: m.update(backgroundcolor="#ffffff"), "backgroundcolor"),
        ("bad colour", lambda m: named(m, "dummySensor")[0].setdefault("properties", []).append(
            {"name": "fillColor", "type": "string", "value": "red"}), "#AARRGGBB"),
        ("duplicate id", lambda m: typed(m, "coin")[1].update(id=typed(m, "coin")[0]["id"]), "unique"),
        ("red gem in the sky", lambda m: named(m, "redGem4")[0].update(y=named(m, "redGem4")[0]["y"] - 400),
         "out of a driving car's reach"),
        ("ramp off a climb", lambda m: m["layers"][2]["objects"].append(
            {"id": 99998, "name": "ramp", "type": "ground", "gid": 6, "x": 3000, "y": 1280, "width": 208,
             "height": 96, "rotation": 0, "visible": True,
             "properties": [{"name": "peName", "type": "string", "value": "ramp"}]}), "level ground before it"),
        ("far too long", lambda m: typed(m, "finish")[0].update(x=typed(m, "finish")[0]["x"] + 60000),
         "keep it within"),
    ]
    failed = 0
    for label, breaker, expect in cases:
        m = copy.deepcopy(good)
        breaker(m)
        errs = Level(m, label).check()
        if not any(expect in e for e in errs):
            failed += 1
            print(f"self-test: '{label}' was not caught (wanted '{expect}'): {errs[:3]}", file=sys.stderr)
    errs = Level(copy.deepcopy(good), "good").check()
    if errs:
        failed += 1
        print(f"self-test: the good level fails: {errs[:3]}", file=sys.stderr)
    shapes = load(SHAPES)
    broken = copy.deepcopy(shapes)
    broken["ufo"] = [f for f in broken["ufo"] if f["pe_fixture_id"] != "roof"]
    broken["ramp"][0]["shape"] = [0, 0, 10, 10, 10, 0, 0, 10]
    se = check_shapes(broken)
    for want in ("ufo: needs roof", "ramp fixture 1: polygon must be convex"):
        if not any(want in e for e in se):
            failed += 1
            print(f"self-test: shapes break '{want}' was not caught: {se}", file=sys.stderr)
    print(f"self-test: {len(cases) + 3 - failed} of {len(cases) + 3} cases passed")
    return 0 if failed == 0 else 1


def main(argv):
    if "--self-test" in argv:
        return self_test()
    if "--list-images" in argv:
        _errors, used = check_files(default_files(), None)
        print("\n".join(sorted(used)))
        return 0
    files = [a for a in argv if not a.startswith("--")] or default_files()
    errors, _used = check_files(files, listed_images() if not argv else None)
    if not argv:
        try:
            errors += check_shapes(load(SHAPES))
        except (OSError, ValueError) as e:
            errors.append(f"customShapes.json: cannot read: {e}")
    for e in errors:
        print(e, file=sys.stderr)
    print(f"checked {len(files)} level files: {'OK' if not errors else f'{len(errors)} problems'}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
