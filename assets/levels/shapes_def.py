"""Physics shapes of the six car bodies, the ramp and the hill (see SHAPES.md).

Car shapes are stored at twice the size of the car pictures (the game uses them at 0.5);
ramp and hill at the size of their ground tiles (used at 1). Vertices are x, y pairs in
pixels around the body's centre, y downward, listed clockwise as seen on screen.
"""

import math

SOLID = {"categoryBits": 1, "maskBits": 65535, "groupIndex": -1}
SENSOR = {"categoryBits": 1, "maskBits": 65535, "groupIndex": 0}
GROUND = {"categoryBits": 1, "maskBits": 65535, "groupIndex": 0}

# The firetruck's body as drawn in the shape editor (picture 173 x 103.5).
FIRETRUCK = [
    ("", 2, 0, [(24, -68.5), (24, 100.5), (-26, 100.5), (-26, -68.5)]),
    ("", 2, 5, [(-26, 99.5), (-64, 99.5), (-142, 90.5), (-160, 72.5), (-169, 22.5), (-143, -41.5),
                (-91, -61.5), (-26, -68.5)]),
    ("", 2, 5, [(89, -61.5), (141, -41.5), (167, 22.5), (158, 72.5), (140, 90.5), (62, 99.5),
                (24, 99.5), (24, -68.5)]),
    ("rear", 0, 0, [(-170, 99.5), (-161, 75.5), (-143, 92.5)]),
    ("rear", 0, 0, [(-170, 99.5), (-170, 25.5), (-161, 75.5)]),
    ("front", 0, 0, [(160, 73.5), (169, 97.5), (142, 90.5)]),
    ("front", 0, 0, [(169, 23.5), (169, 97.5), (160, 73.5)]),
    ("roof", 0, 0, [(-1, -127.5), (107, -49.5), (-109, -47.5)]),
    ("rear", 0, 0, [(-170, 99.5), (-161, 75.5), (-143, 92.5)]),
    ("rear", 0, 0, [(-170, 99.5), (-170, 25.5), (-161, 75.5)]),
]
FIRETRUCK_W, FIRETRUCK_H = 173.0, 103.5

# name: body picture width, height (game scale), damperLength, wheelRadius
CARS = {
    "icecreamtruck": (163, 106, 50, 25),
    "ambulance": (155, 109, 50, 25),
    "firetruck": (173, 103.5, 50, 30),
    "policecar": (165, 96, 50, 25),
    "ufo": (159.5, 95, 50, 25),
    "sled": (155, 118, 33, 25),
}

# Design sizes of the shaped ground tiles.
RAMP_W, RAMP_H = 208, 96
HILL_W, HILL_H = 176, 80


def fixture(fid, density, friction, verts, sensor=False, filt=None):
    f = {
        "pe_fixture_id": fid,
        "density": density,
        "friction": friction,
        "bounce": 0,
        "filter": dict(filt or (SENSOR if sensor else SOLID)),
        "shape": [round(c, 2) for v in verts for c in v],
    }
    if sensor:
        f["isSensor"] = True
    return f


def car(name):
    """The firetruck's outline stretched to another body picture; the solid part is kept
    clear of the ground by at least 20 px (game scale), so that the wheels carry the car over
    bumps and tent tops instead of its belly."""
    w, h, damper, radius = CARS[name]
    sx, sy = w / FIRETRUCK_W, h / FIRETRUCK_H
    lowest = max(y for *_a, verts in FIRETRUCK for _x, y in verts) * sy
    floor = 2 * (damper + radius - 20)  # stored scale
    squash = min(1.0, floor / lowest)
    out = []
    for i, (fid, density, friction, verts) in enumerate(FIRETRUCK):
        verts = END_SENSORS.get(i, verts)
        pts = [(x * sx, y * sy * (squash if y > 0 else 1.0)) for x, y in verts]
        out.append(fixture(fid, density, friction, pts, sensor=bool(fid)))
    return out


# The last "front" and "rear" sensors (the ones the car listens to) reach up each end to the top
# corner, a little outside the body: a car come to rest standing on its nose or tail touches the
# ground there, and with the lower half alone it would stay standing for good.
END_SENSORS = {
    6: [(161, 75.5), (144, -44), (170, 22.5), (170, 99.5)],
    9: [(-170, 99.5), (-170, 22.5), (-146, -44), (-161, 75.5)],
}


def ramp():
    """A straight wedge rising to the right; mirrored in a level it rises to the left."""
    hw, hh = RAMP_W / 2, RAMP_H / 2
    return [fixture("", 1, 10, [(hw, -hh), (hw, hh), (-hw, hh)], filt=GROUND)]


def hill():
    """A cosine bump, level with the ground at both feet, cut into convex slices."""
    hw, hh = HILL_W / 2, HILL_H / 2
    slices = 8

    def top(x):
        return hh - HILL_H * 0.5 * (1 + math.cos(math.pi * x / hw))

    out = []
    for i in range(slices):
        xa = -hw + HILL_W * i / slices
        xb = -hw + HILL_W * (i + 1) / slices
        pts = [(xb, top(xb)), (xb, hh), (xa, hh), (xa, top(xa))]
        pts = [p for j, p in enumerate(pts) if all(abs(p[1] - q[1]) > 0.01 or p[0] != q[0]
                                                  for q in pts[:j])]
        out.append(fixture("", 1, 10, pts, filt=GROUND))
    return out


def build():
    shapes = {}
    for name in CARS:
        if name == "firetruck":
            shapes[name] = [fixture(fid, d, f, v, sensor=bool(fid)) for fid, d, f, v in FIRETRUCK]
        else:
            shapes[name] = car(name)
    shapes["ramp"] = ramp()
    shapes["hill"] = hill()
    return shapes
