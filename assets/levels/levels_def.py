"""Compact track descriptions of every level, read by make_levels.py.

Each level: a theme and a list of steps run left to right after the start stretch.
A step is (operation, positional arguments..., {keyword arguments}); see README.md.
  flat n                 level ground of n px
  slope n dy             straight climb (dy < 0) or descent (dy > 0) over n px
  waves n amp count      `count` smooth humps of height amp over n px
  pit width depth        a dip with a flat floor of `width`; zone="mud" etc. on its floor
  ramp                   a launch ramp and a landing stretch (boost=True: AI jumps at the lip)
  tent                   a ramp and a mirrored ramp back to back
  hill                   a hill tile (width >= 440 per 80 px of height)
  boxes                  loose boxes (count, stack) with a jump sensor before them
  bumps                  small round solid bumps
  zone kind n            n px of "mud", "water" or "snow"
Common keywords: gems (blue gems on the step), red (a red gem, height above the ground).
Every level has exactly five `red` marks.
"""

P1 = [
    # 1: a gentle first drive over soft hills
    {"theme": "grass", "track": [
        ("flat", 800, {"gems": 3}),
        ("waves", 2400, 40, 2, {"gems": 6, "red": 110}),
        ("flat", 1200, {"red": 90, "gems": 2}),
        ("hill", {"width": 640, "height": 70, "gems": 3}),
        ("flat", 1000, {"gems": 4}),
        ("waves", 3000, 60, 3, {"gems": 8}),
        ("flat", 800, {"red": 90}),
        ("slope", 1600, -160, {"gems": 4}),
        ("flat", 1000, {"gems": 3}),
        ("waves", 2000, 50, 2, {"red": 120}),
        ("slope", 1600, 160, {"gems": 4}),
        ("flat", 800),
        ("hill", {"width": 560, "height": 64, "red": 80}),
        ("waves", 2400, 40, 3, {"gems": 6}),
        ("flat", 600, {"gems": 3}),
    ]},
]

P2 = []
P3 = []

PACKS = {
    "se.quorvel.trundlewop": P1,
    "se.quorvel.trundlewop2": P2,
    "se.quorvel.trundlewop3": P3,
}
