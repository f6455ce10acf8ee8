#!/usr/bin/env python3
"""Backgrounds of the menus, the bundled packs' folders (level tile pictures, level-screen background and
overlay), the pack grid's pictures and the promo fallbacks. Scenes reuse the race themes and the cars so
that every screen looks like the same world."""
import re
import sys

import cars
import themes
from _svg import INK, RED, ORANGE, YELLOW, GREEN, BLUE, PURPLE, PINK, WHITE, svg, write, outlined, circle, rrect, text, fmt

PACKS = {
    # pack id: theme of each level tile, level-screen theme, bunting colours, grid car
    "se.quorvel.trundlewop": (["grass", "desert", "candy", "ice", "castle", "mountain", "mushroom", "grass"],
                              "grass", [RED, YELLOW, BLUE, GREEN], "icecream"),
    "se.quorvel.trundlewop2": (["candy", "ice", "mushroom", "desert", "mountain", "castle", "grass", "candy"],
                               "candy", [PINK, PURPLE, WHITE, YELLOW], "firetruck"),
    "se.quorvel.trundlewop3": (["ice", "castle", "mushroom", "grass", "candy", "mountain", "desert", "ice"],
                               "ice", [BLUE, WHITE, "#7ad0ff", PURPLE], "sled"),
}
# Only the first two ship with the app; the third is downloaded, so its files go to the pack archive.
BUNDLED = ("se.quorvel.trundlewop", "se.quorvel.trundlewop2")
_n = [0]


def embed(doc, x, y, w, h, extra=""):
    """Puts a whole generated SVG into another at (x, y, w, h), keeping its ids apart."""
    _n[0] += 1
    k = f"e{_n[0]}"
    inner = re.sub(r'id="([^"]+)"', lambda m: f'id="{m[1]}{k}"', doc)
    inner = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{m[1]}{k})", inner)
    inner = re.sub(r'<svg xmlns="http://www.w3.org/2000/svg" width="[^"]+" height="[^"]+"',
                   f'<svg x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" {extra}', inner, count=1)
    return inner


def car_picture(name, x, y, scale):
    c = cars.CARS[name]
    body = cars.back_parts(name, c) + cars.front_panel(name, c)
    wheels = ""
    if name not in ("ufo", "sled"):
        for sx in (1, -1):
            wheels += embed(cars.wheel_svg(), sx * c["wd"] - c["r"], c["dl"] - c["r"], 2 * c["r"], 2 * c["r"])
    return f'<g transform="translate({fmt(x)} {fmt(y)}) scale({fmt(scale)})">{body}{wheels}</g>'


def scene(theme, w, h, with_decor=True):
    """A theme's landscape filling w x h: the parallax tiles side by side, ground and a decoration."""
    p = themes.THEMES[theme]
    s = ""
    s += embed(themes.parallax(theme, p, 360 * w / h), 0, 0, w, h)
    gy = h * 0.8
    s += f'<rect x="-2" y="{fmt(gy)}" width="{fmt(w + 4)}" height="{fmt(h - gy + 2)}" fill="{p[4]}" stroke="{INK}" stroke-width="3"/>'
    s += f'<rect x="-2" y="{fmt(gy - 4)}" width="{fmt(w + 4)}" height="10" fill="{p[6]}" stroke="{INK}" stroke-width="3"/>'
    if with_decor:
        s += embed(themes.decor_large(theme, p), w * 0.04, gy - h * 0.34, h * 0.36, h * 0.36)
        s += embed(themes.decor_small(theme, p), w * 0.8, gy - h * 0.13, h * 0.18, h * 0.135)
    return s


def level_tile(theme, number):
    s = f'<clipPath id="c"><rect x="4" y="4" width="132" height="152" rx="16"/></clipPath><g clip-path="url(#c)">'
    s += scene(theme, 140, 160, with_decor=False) + "</g>"
    s += rrect(4, 4, 132, 152, 16, "none", 5)
    s += circle(70, 70, 36, WHITE, 5, 'fill-opacity="0.85"')
    s += text(70, 92, 60, str(number), [RED, ORANGE, GREEN, BLUE, PURPLE, PINK, "#e0a000", "#2faa4f"][(number - 1) % 8], sw=5)
    return svg(140, 160, s)


def level_background(theme, w=640, h=360):
    return svg(w, h, scene(theme, w, h) + car_picture("police", w * 0.62, h * 0.8 - 34, 0.55))


def overlay(colours, w=640, h=360):
    """A bunting along the top and grass tufts in the bottom corners; clear in the middle."""
    s = outlined(f"M-4 6 Q{fmt(w / 2)} 40 {fmt(w + 4)} 6", "none", 3)
    for i in range(17):
        x = 10 + i * (w - 20) / 16
        t = x / w
        y = 6 + 4 * 34 * t * (1 - t) * 0.75
        s += outlined(f"M{fmt(x - 13)} {fmt(y)} L{fmt(x + 13)} {fmt(y)} L{fmt(x)} {fmt(y + 26)} Z", colours[i % len(colours)], 3)
    for x0, flip in ((0, 1), (w, -1)):
        s += (f'<g transform="translate({fmt(x0)} {fmt(h)}) scale({flip} 1)">'
              + outlined("M-4 4 L-4 -50 C10 -60 20 -40 24 -24 C30 -50 46 -56 52 -30 C58 -44 70 -44 74 -20 L80 4 Z", "#3fb24f", 3.5)
              + circle(30, -36, 6, PINK, 2.5) + circle(56, -22, 5, YELLOW, 2.5) + "</g>")
    return svg(w, h, s)


def pack_icon(theme, car, colours):
    s = '<clipPath id="c"><rect x="6" y="6" width="408" height="408" rx="40"/></clipPath><g clip-path="url(#c)">'
    s += scene(theme, 420, 420) + car_picture(car, 230, 420 * 0.8 - 56, 1.35) + "</g>"
    s += rrect(6, 6, 408, 408, 40, "none", 8)
    return svg(420, 420, s)


def default_icon(w):
    k = w / 420
    s = rrect(6 * k, 6 * k, 408 * k, 408 * k, 40 * k, "#9ad9ff", 8 * k)
    s += f'<g transform="scale({fmt(k)})">' + rrect(110, 180, 200, 170, 16, RED, 8) + rrect(96, 140, 228, 60, 14, RED, 8)
    s += f'<path d="M210 140 V350" stroke="{YELLOW}" stroke-width="30"/>' + outlined("M210 140 C160 60 110 110 210 140 C310 110 260 60 210 140 Z", YELLOW, 8)
    s += "</g>"
    return svg(w, w, s)


def promo_icon(kind, w):
    k = w / 180
    g = rrect(4, 4, 172, 172, 30, {"bubbles": "#7ad0ff", "farm": "#8ee06a", "space": "#4a4060"}[kind], 6)
    if kind == "bubbles":
        for x, y, r, c in ((70, 80, 36, PINK), (120, 60, 24, YELLOW), (118, 120, 28, PURPLE), (52, 136, 16, WHITE)):
            g += circle(x, y, r, c, 5) + f'<path d="M{x - r * 0.5} {y - r * 0.3} q{r * 0.2} {-r * 0.3} {r * 0.5} {-r * 0.35}" stroke="#fff" stroke-width="5" fill="none" stroke-linecap="round"/>'
    elif kind == "farm":
        g += rrect(40, 70, 100, 80, 6, RED, 5) + outlined("M32 74 L90 30 L148 74 Z", "#a0683a", 5) + rrect(76, 104, 28, 46, 4, WHITE, 4)
    else:
        for x, y in ((30, 40), (140, 30), (150, 140), (40, 150), (100, 24)):
            g += f'<circle cx="{x}" cy="{y}" r="3" fill="#fff"/>'
        g += circle(90, 96, 40, ORANGE, 5) + outlined("M40 96 C40 76 140 76 140 96 C140 116 40 116 40 96 Z", "none", 5)
    return svg(w, w, f'<g transform="scale({fmt(k)})">{g}</g>')


def main(root):
    for pack, (tiles, theme, colours, car) in PACKS.items():
        base = ("Resource/" if pack in BUNDLED else "Packs/") + pack + "/"
        for i, t in enumerate(tiles, 1):
            write(root, f"{base}Levels/{i}", level_tile(t, i))
        write(root, base + "Backgrounds/floor_levelscene.jpg", level_background(theme))
        write(root, base + "Backgrounds/overlay", overlay(colours))
        write(root, f"Dynamic_Content/Resource/Icons_Menu/{pack}.jpg", pack_icon(theme, car, colours))
    write(root, "Dynamic_Content/Resource/Icons_Menu/defaulticon.jpg", default_icon(420))
    write(root, "Resource/Images/Backgrounds/floor.jpg", svg(640, 360, scene("grass", 640, 360)
          + car_picture("icecream", 420, 360 * 0.8 - 34, 0.6) + car_picture("ambulance", 200, 360 * 0.8 - 34, 0.5)))
    write(root, "Resource/Images/Backgrounds/floor_menuscene.jpg", level_background("mountain"))
    write(root, "Resource/Images/Backgrounds/overlay", overlay([RED, YELLOW, GREEN, BLUE, PURPLE]))
    write(root, "Promo/Bundle/Images/defaulticon", default_icon(180))
    write(root, "Promo/Bundle/Images/defaultpromoicon.jpg", default_icon(420))
    for kind in ("bubbles", "farm", "space"):
        write(root, f"Promo/Bundle/Images/promo_{kind}", promo_icon(kind, 180))
        write(root, f"Promo/Bundle/Images/promo_{kind}.jpg", promo_icon(kind, 420))
    write(root, "Promo/Images/header", svg(1200, 90, rrect(4, 4, 1192, 82, 30, WHITE, 6)))


if __name__ == "__main__":
    main(sys.argv[1])
