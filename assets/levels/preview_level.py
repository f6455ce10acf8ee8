#!/usr/bin/env python3
"""Draws a level file as an SVG sketch: outline, ground pieces, gems, sensors, start and finish.

Usage: preview_level.py LEVEL.json OUT.svg [--from X --to X]
"""

import argparse
import json

COLOURS = {
    "coin": "#2a7fff", "obstacles": "#a0522d", "terrain": "#8b5a2b", "finish": "#000000",
    "jump": "#ff00ff", "right": "#00c000", "left": "#c00000", "mockup": "#555555",
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("level")
    ap.add_argument("out")
    ap.add_argument("--from", dest="x0", type=float, default=0)
    ap.add_argument("--to", dest="x1", type=float, default=None)
    a = ap.parse_args()
    m = json.load(open(a.level))
    w = m["width"] * m["tilewidth"]
    h = m["height"] * m["tileheight"]
    x1 = a.x1 or w
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{a.x0} 0 {x1 - a.x0} {h}" '
           f'width="{(x1 - a.x0) / 4:.0f}" height="{h / 4:.0f}">',
           f'<rect x="{a.x0}" y="0" width="{x1 - a.x0}" height="{h}" fill="#dff4ff"/>']
    for layer in m["layers"]:
        for o in layer.get("objects", []):
            t, name = o.get("type", ""), o.get("name", "")
            x, y, ow, oh = o["x"], o["y"], o.get("width", 0), o.get("height", 0)
            if "polygon" in o:
                pts = " ".join(f'{x + p["x"]},{y + p["y"]}' for p in o["polygon"])
                fill = "#6b8e23" if name == "terrain" else "#8b5a2b"
                out.append(f'<polygon points="{pts}" fill="{fill}" fill-opacity="0.8"/>')
            elif "gid" in o:
                if name.startswith("decor") or name in ("parallaxDecor", "groundFillDecor"):
                    continue
                gid = o["gid"] & 0x1FFFFFFF
                flip = o["gid"] & 0x80000000
                col = COLOURS.get(t, "#999999")
                if name.startswith("redGem"):
                    col = "#ff2020"
                if o.get("properties") and any(p["name"] == "peName" for p in o["properties"]):
                    pe = [p["value"] for p in o["properties"] if p["name"] == "peName"][0]
                    if pe == "ramp":
                        pts = ([(x, y), (x + ow, y), (x + ow, y - oh)] if not flip else
                               [(x, y), (x + ow, y), (x, y - oh)])
                        out.append('<polygon points="%s" fill="#c08040"/>'
                                   % " ".join(f"{px},{py}" for px, py in pts))
                        continue
                    col = "#b0a040"
                rot = o.get("rotation", 0)
                out.append(f'<rect x="{x}" y="{y - oh}" width="{ow}" height="{oh}" fill="{col}" '
                           f'fill-opacity="0.6" transform="rotate({rot} {x} {y})" data-gid="{gid}"/>')
            elif o.get("ellipse"):
                out.append(f'<ellipse cx="{x + ow / 2}" cy="{y + oh / 2}" rx="{ow / 2}" ry="{oh / 2}" '
                           f'fill="#555"/>')
            else:
                col = COLOURS.get(t, "#ffaa00")
                if name == "Car Start":
                    col = "#ff8800"
                out.append(f'<rect x="{x}" y="{y}" width="{ow}" height="{oh}" fill="none" '
                           f'stroke="{col}" stroke-width="6"/>')
    out.append("</svg>")
    open(a.out, "w").write("\n".join(out))


if __name__ == "__main__":
    main()
