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
    "se.quorvel.trundlewop": (["grass", "grass", "candy", "desert", "castle", "ice", "mushroom", "mountain"],
                              "grass", [RED, YELLOW, BLUE, GREEN], "icecream"),
    "se.quorvel.trundlewop2": (["candy", "mushroom", "desert", "ice", "castle", "mountain", "grass", "candy"],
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
        s += embed(themes.decor_large(theme, p), w * 0.04 - h * 0.18, gy - h * 0.34, h * 0.72, h * 0.36)
        s += embed(themes.decor_small(theme, p), w * 0.8, gy - h * 0.09, h * 0.18, h * 0.09)
    return s


def level_tile(theme, number):
    s = f'<clipPath id="c"><rect x="4" y="4" width="132" height="152" rx="16"/></clipPath><g clip-path="url(#c)">'
    s += scene(theme, 140, 160) + "</g>"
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


# The grid's tile pictures: landscape, so that a row of tiles with its title bars fits the grid's rows.
ICON_W, ICON_H = 420, 290


def pack_icon(theme, car, colours):
    s = scene(theme, ICON_W, ICON_H) + car_picture(car, 230, ICON_H * 0.8 - 40, 1.1)
    s += f'<rect x="3" y="3" width="{ICON_W - 6}" height="{ICON_H - 6}" fill="none" stroke="{INK}" stroke-width="6"/>'
    return svg(ICON_W, ICON_H, s)


def default_icon(w, h=None):
    h = h or w
    k = w / 420
    s = f'<rect x="0" y="0" width="{fmt(w)}" height="{fmt(h)}" fill="#9ad9ff"/>' if h != w else ""
    s += rrect(6 * k, 6 * k, 408 * k, 408 * k, 40 * k, "#9ad9ff", 8 * k) if h == w else ""
    s += f'<g transform="translate(0 {fmt((h - w) / 2)})">'
    s += f'<g transform="scale({fmt(k)})">' + rrect(110, 180, 200, 170, 16, RED, 8) + rrect(96, 140, 228, 60, 14, RED, 8)
    s += f'<path d="M210 140 V350" stroke="{YELLOW}" stroke-width="30"/>' + outlined("M210 140 C160 60 110 110 210 140 C310 110 260 60 210 140 Z", YELLOW, 8)
    s += "</g></g>"
    if h != w:
        s += f'<rect x="3" y="3" width="{fmt(w - 6)}" height="{fmt(h - 6)}" fill="none" stroke="{INK}" stroke-width="6"/>'
    return svg(w, h, s)


PROMO_APPS = {
    # promoted app: background colour and the picture on its icon
    "trundleboats": ("#7ad0ff", "boat"),
    "bubblebakery": ("#ffc2e8", "cake"),
    "skytrundlers": ("#9ad9ff", "balloon"),
    "littlediggers": ("#ffe08a", "digger"),
    "puzzlefarm": ("#8ee06a", "barn"),
    "puzzlefarm_b": ("#ffd27a", "barn"),
    "snowfriends": ("#dff4ff", "snowman"),
}


def promo_picture(kind):
    """One of the maker's other apps, drawn in a 180 x 180 box."""
    if kind == "boat":
        return (outlined("M30 110 H150 L130 140 H50 Z", RED, 5) + outlined("M90 110 V40 L136 100 H90", WHITE, 5)
                + outlined("M0 146 Q20 136 40 146 T80 146 T120 146 T160 146 T200 146 V180 H0 Z", "#3a86ff", 5))
    if kind == "cake":
        return (outlined("M50 100 L62 150 H118 L130 100 Z", "#f3c98b", 5) + outlined("M44 100 C40 60 140 60 136 100 Z", PINK, 5)
                + circle(90, 54, 12, RED, 4) + circle(40, 50, 10, WHITE, 4) + circle(146, 70, 8, WHITE, 4))
    if kind == "balloon":
        return (outlined("M90 24 C130 24 146 60 130 90 L104 120 H76 L50 90 C34 60 50 24 90 24 Z", ORANGE, 5)
                + outlined("M90 24 C104 40 104 100 96 120 M90 24 C76 40 76 100 84 120", "none", 4)
                + outlined("M76 120 L80 150 H100 L104 120", "none", 4) + rrect(76, 146, 28, 18, 4, "#a0683a", 4))
    if kind == "digger":
        return (rrect(40, 90, 80, 40, 8, YELLOW, 5) + rrect(56, 60, 40, 32, 6, YELLOW, 5) + rrect(62, 66, 26, 18, 4, "#bfe9ff", 4)
                + outlined("M118 96 L150 70 L160 110 L138 116 Z", ORANGE, 5) + circle(62, 136, 14, "#4a4060", 5)
                + circle(104, 136, 14, "#4a4060", 5))
    if kind == "barn":
        return (rrect(40, 80, 100, 76, 6, RED, 5) + outlined("M30 84 L90 36 L150 84 Z", "#a0683a", 5)
                + rrect(74, 110, 32, 46, 4, WHITE, 4) + outlined("M74 110 L106 156 M106 110 L74 156", "none", 4))
    return (circle(90, 122, 36, WHITE, 5) + circle(90, 66, 24, WHITE, 5) + f'<circle cx="82" cy="62" r="3.5" fill="{INK}"/>'
            + f'<circle cx="98" cy="62" r="3.5" fill="{INK}"/>' + outlined("M90 68 l14 4 l-14 4 Z", ORANGE, 3)
            + rrect(66, 30, 48, 14, 4, RED, 4) + rrect(76, 8, 28, 26, 4, RED, 4))


def promo_icon(app, w):
    colour, kind = PROMO_APPS[app]
    g = rrect(4, 4, 172, 172, 30, colour, 6) + promo_picture(kind)
    return svg(w, w, f'<g transform="scale({fmt(w / 180)})">{g}</g>')


def promo_grid_picture(app):
    """The menu grid's picture of a promoted app: landscape like the pack tiles beside it."""
    colour, kind = PROMO_APPS[app]
    k = (ICON_H - 40) / 180
    s = f'<rect x="0" y="0" width="{ICON_W}" height="{ICON_H}" fill="{colour}"/>'
    s += f'<g transform="translate({fmt((ICON_W - 180 * k) / 2)} 10) scale({fmt(k)})">{promo_picture(kind)}</g>'
    s += f'<rect x="3" y="3" width="{ICON_W - 6}" height="{ICON_H - 6}" fill="none" stroke="{INK}" stroke-width="6"/>'
    return svg(ICON_W, ICON_H, s)


def promo_background(theme):
    return svg(640, 360, scene(theme, 640, 360))


def main(root):
    for pack, (tiles, theme, colours, car) in PACKS.items():
        base = ("Resource/" if pack in BUNDLED else "Packs/") + pack + "/"
        for i, t in enumerate(tiles, 1):
            write(root, f"{base}Levels/{i}", level_tile(t, i))
        write(root, base + "Backgrounds/floor_levelscene.jpg", level_background(theme))
        write(root, base + "Backgrounds/overlay", overlay(colours))
        write(root, f"Dynamic_Content/Resource/Icons_Menu/{pack}.jpg", pack_icon(theme, car, colours))
    write(root, "Dynamic_Content/Resource/Icons_Menu/defaulticon.jpg", default_icon(ICON_W, ICON_H))
    write(root, "Resource/Images/Backgrounds/floor_menuscene.jpg", level_background("mountain"))
    write(root, "Promo/Bundle/Images/defaulticon", default_icon(180))
    write(root, "Promo/Bundle/Images/defaultpromoicon.jpg", default_icon(ICON_W, ICON_H))
    # The promoted apps of the fallback promo configuration: square icons and menu-grid pictures.
    for app in PROMO_APPS:
        write(root, f"Promo/Bundle/Images/icon_{app}", promo_icon(app, 180))
        if not app.endswith("_b"):
            write(root, f"Promo/Bundle/Images/promo_{app}.jpg", promo_grid_picture(app))
    for name, theme in (("bg_mainmenu", "grass"), ("bg_moregames", "candy"), ("bg_thankyou", "mushroom")):
        write(root, f"Promo/Bundle/Images/{name}.jpg", promo_background(theme))
    write(root, "Promo/Images/header", svg(1200, 90, rrect(4, 4, 1192, 82, 30, WHITE, 6)))


if __name__ == "__main__":
    main(sys.argv[1])
