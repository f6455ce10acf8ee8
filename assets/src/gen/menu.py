#!/usr/bin/env python3
"""The main menu's art: its background (a sunny racing meadow with a road and two cars) and the
overlay drawn over the pack grid (grass and flowers in the bottom corners only, so that the tiles and
their title bars along the top stay clear).

The background is drawn scaled to cover the content area, so everything that matters lies within the
middle 480 x 288 of its 640 x 360; the overlay is stretched to the content area, so it holds only
shapes that still look right a little wider or narrower."""
import sys

from packs import scene, car_picture
from _svg import INK, RED, YELLOW, PINK, WHITE, PURPLE, svg, write, outlined, circle, fmt

W, H = 640, 360


def road(y, h):
    s = f'<rect x="-4" y="{fmt(y)}" width="{W + 8}" height="{fmt(h)}" fill="#8d8aa0" stroke="{INK}" stroke-width="3"/>'
    for i in range(12):
        x = 12 + i * 56
        s += f'<rect x="{x}" y="{fmt(y + h / 2 - 3)}" width="30" height="6" rx="3" fill="{WHITE}"/>'
    return s


def flag(x, y):
    s = f'<path d="M{x} {y} V{y - 70}" stroke="{INK}" stroke-width="5" stroke-linecap="round"/>'
    cells = ""
    for r in range(3):
        for c in range(4):
            fill = INK if (r + c) % 2 == 0 else WHITE
            cells += f'<rect x="{x + 2 + c * 9}" y="{y - 70 + r * 9}" width="9" height="9" fill="{fill}"/>'
    return s + cells + f'<rect x="{x + 2}" y="{y - 70}" width="36" height="27" fill="none" stroke="{INK}" stroke-width="3"/>'


def background():
    s = scene("grass", W, H, with_decor=False)
    ground = H * 0.8
    s += road(ground - 6, 34)
    s += flag(96, ground - 6) + flag(532, ground - 6)
    s += car_picture("ambulance", 220, ground + 2, 0.5) + car_picture("icecream", 420, ground + 4, 0.6)
    return svg(W, H, s)


def tuft(x0, flip):
    g = outlined("M-4 4 L-4 -58 C8 -70 22 -48 26 -28 C32 -60 52 -66 58 -34 C64 -52 80 -50 84 -22 "
                 "C90 -36 100 -34 104 -14 L112 4 Z", "#3fb24f", 3.5)
    g += circle(30, -42, 7, PINK, 2.5) + circle(62, -26, 6, YELLOW, 2.5) + circle(90, -14, 5, PURPLE, 2.5)
    g += circle(12, -20, 5, RED, 2.5)
    # Low enough to stay clear of the grid's second row and the promo tile's store badge.
    return f'<g transform="translate({fmt(x0)} {H}) scale({fmt(0.5 * flip)} 0.5)">{g}</g>'


def overlay():
    return svg(W, H, tuft(0, 1) + tuft(W, -1))


def main(root):
    write(root, "Resource/Images/Backgrounds/floor.jpg", background())
    write(root, "Resource/Images/Backgrounds/overlay", overlay())


if __name__ == "__main__":
    main(sys.argv[1])
