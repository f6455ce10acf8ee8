"""Compact track descriptions of every level, read by make_levels.py.

Each level: a theme and a list of steps run left to right after the start stretch.
A step is (operation, positional arguments..., {keyword arguments}); see README.md.
  flat n                 level ground of n px
  slope n dy             straight climb (dy < 0) or descent (dy > 0) over n px
  waves n amp count      `count` smooth humps of height amp over n px
  pit width depth        a dip with a flat floor of `width`; zone="mud" etc. on its floor
  ramp                   a run-up, a launch ramp with a mirrored one behind, a long landing
                         (boost=True: computer cars jump near the top)
  tent                   a ramp and a mirrored ramp back to back
  hill                   a hill tile (width >= 440 per 80 px of height)
  boxes                  loose boxes (count, stack) with a jump sensor before them
  bumps                  small round solid bumps
  zone kind n            n px of "mud", "water" or "snow"
Common keywords: gems (blue gems on the step), red (a red gem, height above the ground);
boxes also take delay (ms a touched box takes to fade, 3000 when not given).
Every level has exactly five `red` marks.
A level given as TILED instead is edited in the Tiled editor and never rewritten.
"""

TILED = "tiled"



def F(n, **kw):
    return ("flat", n, kw)


def S(n, dy, **kw):
    return ("slope", n, dy, kw)


def W(n, amp, count, **kw):
    return ("waves", n, amp, count, kw)


def P(width, depth, **kw):
    return ("pit", width, depth, kw)


def R(**kw):
    return ("ramp", kw)


def T(**kw):
    return ("tent", kw)


def H(width, height, **kw):
    return ("hill", dict(kw, width=width, height=height))


def B(count=1, stack=1, **kw):
    return ("boxes", dict(kw, count=count, stack=stack))


def U(count=3, **kw):
    return ("bumps", dict(kw, count=count))


def Z(kind, n, **kw):
    return ("zone", kind, n, kw)


def L(theme, *track):
    return {"theme": theme, "track": list(track)}


P1 = [
    # 1: a gentle first drive over soft hills
    L("grass",
      F(800, gems=3), W(2400, 40, 2, gems=6, red=110), F(1200, red=90, gems=2),
      H(640, 70, gems=3), F(1000, gems=4), W(3000, 60, 3, gems=8), F(800, red=90),
      S(1600, -160, gems=4), F(1000, gems=3), W(2000, 50, 2, red=120), S(1600, 160, gems=4),
      F(800), H(560, 64, red=80), W(2400, 40, 3, gems=6), F(600, gems=3)),
    # 2: the first ramps and bumps
    L("grass",
      F(600, gems=3), W(2400, 50, 2, gems=6), R(gems=5, red=160), F(600, gems=2), U(3, gems=2),
      W(2000, 60, 2, red=110), F(800, gems=3), H(560, 80, gems=3), S(1400, -180, gems=4),
      F(800, red=90), R(gems=5), S(1400, 180, gems=4), W(2400, 40, 3, gems=6),
      T(gems=5, red=200), F(800, gems=3), U(2), F(600, red=90)),
    # 3: sticky slush and a boost ramp
    L("candy",
      F(600, gems=3), W(2000, 60, 2, gems=5), Z("mud", 900, gems=4, red=90), F(600),
      T(gems=5), W(2400, 80, 2, gems=6, red=140), H(600, 80, gems=3), R(boost=True, gems=5, red=220),
      Z("mud", 1200, gems=5), S(1600, -240, gems=4), F(600, red=90), W(1800, 50, 3, gems=4),
      S(1600, 240, gems=4), U(3, gems=3), T(gems=5, red=200), F(800, gems=3)),
    # 4: dunes and the first boxes
    L("desert",
      F(600, gems=3), W(3000, 120, 2, gems=6, red=150), B(1, gems=3), F(400), R(gems=5),
      W(2400, 100, 2, gems=5), B(2, gems=3, red=140), H(640, 90, gems=3), Z("mud", 800, gems=3),
      W(3000, 140, 2, gems=5, red=160), R(boost=True, gems=5, red=220), B(1, 2, gems=3),
      S(1200, -200, gems=3), F(800, red=90, gems=2), S(1200, 200, gems=3)),
    # 5: moats to jump (the computer cars start close behind on this level)
    L("castle",
      F(800, gems=3), P(600, 120, zone="water", gems=5, red=120), F(800, gems=3), B(2, gems=3),
      W(2400, 80, 2, gems=6), T(gems=5, red=200), P(800, 140, zone="water", gems=5), F(600),
      R(boost=True, gems=5), B(1, 2, red=150), S(1400, -220, gems=4), F(1000, red=90, gems=3),
      S(1400, 220, gems=4), P(600, 100, gems=4, red=100), F(800, gems=3)),
    # 6: snow fields, climbs and descents
    L("ice",
      F(600, gems=3), Z("snow", 1200, gems=5), S(1600, -300, gems=4), W(2400, 80, 2, gems=5, red=120),
      S(1600, 300, gems=4), T(gems=5), Z("snow", 1000, gems=4, red=90), H(720, 100, gems=3),
      P(700, 120, zone="snow", gems=5), R(boost=True, gems=5, red=220), B(2, gems=3),
      W(3000, 100, 3, gems=6, red=130), Z("snow", 800, red=90), T(gems=5), F(600, gems=3)),
    # 7: mud pits and box piles under the mushrooms
    L("mushroom",
      F(600, gems=3), W(2000, 80, 2, gems=5), P(700, 140, zone="mud", gems=5, red=120), R(gems=5),
      B(3, gems=3), H(640, 90, gems=3, red=80), Z("water", 900, gems=4), S(1400, -260, gems=4),
      T(gems=5, red=200), S(1400, 260, gems=4), B(2, 2, gems=3), P(900, 150, zone="mud", gems=6),
      W(2400, 110, 2, gems=5, red=150), R(boost=True, gems=5), U(3, gems=3), F(600, red=90)),
    # 8: the big mountain, with bouncing boxes
    L("mountain",
      F(600, gems=3), S(2000, -400, gems=5), W(2400, 100, 2, gems=5, red=140), B(2, gems=3),
      S(2000, 400, gems=5), P(800, 150, zone="snow", gems=6), R(boost=True, gems=5, red=220),
      B(1, 3, gems=3), Z("snow", 1000, gems=4), T(gems=5), S(1600, -320, gems=4),
      H(720, 110, red=90), S(1600, 320, gems=4), B(3, gems=3, red=140), P(700, 140, gems=5),
      W(2400, 80, 3, gems=6, red=120), F(600)),
]

P2 = [
    # 1: candy hills and a first slush puddle
    L("candy",
      F(800, gems=3), W(2400, 60, 2, gems=6, red=120), R(gems=5), Z("mud", 900, gems=4, red=90),
      H(600, 80, gems=3), W(2400, 70, 3, gems=6), T(gems=5, red=200), S(1400, -200, gems=4),
      F(800, red=90), S(1400, 200, gems=4), U(3, gems=3), W(2000, 50, 2, red=110), F(600, gems=3)),
    # 2: mushroom bumps and a boost ramp
    L("mushroom",
      F(600, gems=3), U(3, gems=3), W(2400, 80, 2, gems=6, red=130), R(boost=True, gems=5),
      Z("water", 900, gems=4), H(640, 90, gems=3, red=80), B(1, gems=3), S(1600, -260, gems=4),
      T(gems=5, red=200), S(1600, 260, gems=4), W(2400, 60, 3, gems=6), F(800, red=90),
      P(600, 110, gems=4, red=110), F(600, gems=3)),
    # 3: long dunes with box walls
    L("desert",
      F(600, gems=3), W(3200, 150, 2, gems=6, red=170), B(2, gems=3), R(gems=5, red=160),
      W(2400, 120, 2, gems=5), Z("mud", 800, gems=3), B(1, 2, gems=3, delay=1500), H(720, 100, gems=3),
      W(3000, 140, 2, gems=5, red=160), T(gems=5, red=200), B(3, gems=3, red=140), S(1200, -200),
      F(600, gems=3), S(1200, 200, gems=3)),
    # 4: frozen pits
    L("ice",
      F(600, gems=3), Z("snow", 1000, gems=4), P(700, 130, zone="snow", gems=5, red=120),
      W(2400, 90, 2, gems=5), R(boost=True, gems=5, red=220), S(1600, -300, gems=4),
      Z("snow", 900, red=90), S(1600, 300, gems=4), B(2, gems=3), T(gems=5), P(800, 140, gems=5),
      H(720, 100, gems=3, red=90), W(2400, 70, 3, gems=6, red=120), F(600, gems=3)),
    # 5: the castle moat run (computer cars start close behind)
    L("castle",
      F(800, gems=3), P(700, 130, zone="water", gems=5), B(2, 2, gems=3, red=150), T(gems=5),
      W(2400, 90, 2, gems=6, red=130), P(800, 150, zone="water", gems=5), R(boost=True, gems=5),
      S(1400, -240, gems=4), F(800, red=90), S(1400, 240, gems=4), B(3, gems=3, red=140),
      P(600, 110, gems=4, red=110), U(3, gems=3), F(600, gems=3)),
    # 6: up and down the rocks
    L("mountain",
      F(600, gems=3), S(2000, -420, gems=5), W(2000, 90, 2, gems=4, red=130), S(2000, 420, gems=5),
      Z("snow", 1000, gems=4, red=90), R(boost=True, gems=5, red=220), B(1, 3, gems=3),
      P(800, 150, zone="snow", gems=6), T(gems=5, red=200), S(1600, -300, gems=4),
      H(720, 110, gems=3), S(1600, 300, gems=4), B(2, gems=3, red=140), F(600, gems=3)),
    # 7: a muddy meadow
    L("grass",
      F(600, gems=3), Z("mud", 1000, gems=4, red=90), W(2400, 90, 2, gems=6), R(gems=5),
      P(800, 140, zone="mud", gems=6, red=120), B(2, gems=3), H(640, 90, gems=3), T(gems=5),
      Z("water", 900, gems=4), W(2400, 100, 3, gems=6, red=130), B(1, 2, gems=3),
      R(boost=True, gems=5, red=220), S(1400, -240, gems=4), F(600, red=90), S(1400, 240, gems=4)),
    # 8: the candy castle finale, with bouncing boxes
    L("candy",
      F(600, gems=3), W(2400, 100, 2, gems=6, red=140), B(2, gems=3), P(800, 150, zone="mud", gems=6),
      R(boost=True, gems=5, red=220), B(1, 3, gems=3), T(gems=5), Z("mud", 1000, gems=4, red=90),
      S(1600, -320, gems=4), H(720, 110, gems=3), S(1600, 320, gems=4), B(3, gems=3, red=140),
      P(700, 140, gems=5), W(2400, 80, 3, gems=6, red=120), F(600)),
]

P3 = [
    # 1: a mountain warm-up
    L("mountain",
      F(800, gems=3), S(1600, -240, gems=4), W(2400, 70, 2, gems=6, red=120), S(1600, 240, gems=4),
      R(gems=5, red=160), Z("snow", 900, gems=4), H(600, 80, gems=3, red=80), W(2400, 60, 3, gems=6),
      T(gems=5, red=200), F(800, red=90), U(3, gems=3), F(600, gems=3)),
    # 2: icy pits
    L("ice",
      F(600, gems=3), Z("snow", 1000, gems=4, red=90), P(700, 120, zone="snow", gems=5),
      W(2400, 80, 2, gems=6, red=120), R(boost=True, gems=5), B(2, gems=3), S(1400, -240, gems=4),
      T(gems=5, red=200), S(1400, 240, gems=4), H(640, 90, gems=3), P(800, 140, gems=5, red=120),
      W(2000, 60, 3, gems=5), F(600, gems=3, red=90)),
    # 3: castle walls (boxes) and moats
    L("castle",
      F(600, gems=3), B(2, gems=3), P(700, 130, zone="water", gems=5, red=120), W(2400, 90, 2, gems=6),
      B(1, 2, gems=3, red=150), T(gems=5), R(boost=True, gems=5, red=220), P(800, 150, zone="water"),
      S(1400, -240, gems=4), F(800, red=90), S(1400, 240, gems=4), B(3, gems=3), U(3, gems=3),
      F(600, gems=3, red=90)),
    # 4: desert dunes
    L("desert",
      F(600, gems=3), W(3200, 160, 2, gems=6, red=170), Z("mud", 900, gems=4), R(gems=5, red=160),
      B(2, gems=3), W(2800, 140, 2, gems=5, red=160), H(720, 100, gems=3), T(gems=5, red=200),
      B(1, 3, gems=3, delay=1500), W(2400, 100, 3, gems=6, red=130), F(600, gems=3)),
    # 5: the mushroom marsh (computer cars start close behind)
    L("mushroom",
      F(800, gems=3), Z("water", 900, gems=4), P(800, 140, zone="mud", gems=6, red=120), U(3, gems=3),
      R(boost=True, gems=5, red=220), B(2, 2, gems=3), W(2400, 100, 2, gems=6), S(1400, -260, gems=4),
      T(gems=5, red=200), S(1400, 260, gems=4), P(700, 130, zone="water", gems=5), B(3, gems=3, red=140),
      H(640, 90, gems=3, red=80), F(600, gems=3)),
    # 6: candy slopes
    L("candy",
      F(600, gems=3), S(1800, -340, gems=5), W(2400, 90, 2, gems=6, red=130), S(1800, 340, gems=5),
      Z("mud", 1000, gems=4), R(boost=True, gems=5, red=220), P(800, 150, zone="mud", gems=6),
      B(2, gems=3), T(gems=5, red=200), H(720, 110, gems=3), B(1, 2, gems=3, red=150),
      W(2000, 70, 3, gems=5), F(600, gems=3, red=90)),
    # 7: meadow rally
    L("grass",
      F(600, gems=3), W(2400, 100, 2, gems=6, red=140), R(gems=5), B(2, gems=3),
      P(800, 140, zone="water", gems=6), T(gems=5, red=200), Z("mud", 1000, gems=4),
      S(1400, -260, gems=4), H(640, 90, gems=3, red=80), S(1400, 260, gems=4),
      R(boost=True, gems=5, red=220), B(3, gems=3), P(700, 130, zone="mud", gems=5), U(3, gems=3),
      W(2000, 80, 3, gems=5, red=120), F(600)),
    # 8: the summit, with bouncing boxes
    L("mountain",
      F(600, gems=3), S(2000, -420, gems=5), W(2400, 110, 2, gems=5, red=140), B(2, 2, gems=3),
      S(2000, 420, gems=5), P(800, 150, zone="snow", gems=6), R(boost=True, gems=5, red=220),
      B(1, 3, gems=3), Z("snow", 1000, gems=4), T(gems=5, red=200), S(1600, -320, gems=4),
      H(720, 110, gems=3), S(1600, 320, gems=4), B(3, gems=3, red=140), P(700, 140, gems=5),
      W(2400, 90, 3, gems=6, red=120), F(600)),
]

PACKS = {
    "se.quorvel.trundlewop": P1,
    "se.quorvel.trundlewop2": P2,
    "se.quorvel.trundlewop3": P3,
}
