#!/usr/bin/env python3
"""The seven race themes, one folder each under Resource/Images/Tiles/Themes/: the race background
(parallax, repeating sideways), the ground's fill texture (repeating every 64 x 64) and edge strip, the
decorations, the ramp and hill pieces (their design sizes), a box, and the candy theme's two mud fills."""
import math
import sys

from _svg import INK, WHITE, svg, write, outlined, circle, rrect, fmt

T = "Resource/Images/Tiles/Themes/"

THEMES = {
    #          sky top,   sky bottom, far hills, near hills, ground,   ground dark, top edge,  accent
    "grass": ("#7cc8ff", "#d4f0ff", "#a6e37e", "#6fd16a", "#c4895a", "#a0683a", "#4fc85a", "#ff6fb5"),
    "candy": ("#ffc2e8", "#fff0fa", "#ffd1f0", "#ff9fd8", "#ffb3d9", "#e07ab0", "#ffffff", "#8e5cf7"),
    "castle": ("#9d8cff", "#e6dcff", "#b3aed6", "#8f89b8", "#a5a3b8", "#7b7990", "#5bb86a", "#ffd23f"),
    "desert": ("#ffd27a", "#fff1cf", "#f7cf8f", "#f0b86a", "#f3c98b", "#d9a25c", "#e8b25c", "#3ecf5a"),
    "ice": ("#8fd8ff", "#eefaff", "#dff4ff", "#c1e8ff", "#bfe3f7", "#8cc4e6", "#ffffff", "#3a86ff"),
    "mountain": ("#79b8ff", "#dcefff", "#a9b6c9", "#8c9bb0", "#a48b73", "#7f6a56", "#4fc85a", "#ffffff"),
    "mushroom": ("#5fd6c8", "#e0fff8", "#c79be0", "#a06cc8", "#7a4f8a", "#5c3a6a", "#b6e36a", "#ff4d4d"),
}


def wave(y0, amp, periods, w, phase=0.0, steps=48, bottom=None):
    # One step past each edge: the wave repeats with the picture, and the outline's way down to the
    # bottom runs outside it, so copies side by side meet without a seam.
    pts = []
    for i in range(-1, steps + 2):
        x = w * i / steps
        y = y0 + amp * math.sin(2 * math.pi * periods * i / steps + phase) + amp * 0.4 * math.sin(
            2 * math.pi * 2 * periods * i / steps + phase * 2)
        pts.append(f"{fmt(round(x, 2))} {fmt(round(y, 2))}")
    b = bottom if bottom is not None else 999
    return f"M{fmt(round(-w / steps, 2))} {fmt(b)} L" + " L".join(pts) + f" L{fmt(round(w + w / steps, 2))} {fmt(b)} Z"


def parallax(name, p, W=360):
    """The race background, 360 high and repeating sideways; wider ones (W > 360) are for screens."""
    sky_t, sky_b, far, near = p[0], p[1], p[2], p[3]
    k = max(1, round(W / 360))
    s = (f'<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{sky_t}"/>'
         f'<stop offset="1" stop-color="{sky_b}"/></linearGradient></defs><rect width="{fmt(W)}" height="360" fill="url(#sky)"/>')
    if name in ("castle", "mushroom"):
        for i, (x, y) in enumerate(((40, 40), (130, 90), (220, 30), (300, 70), (80, 120), (260, 130))):
            s += f'<circle cx="{x}" cy="{y}" r="{2 + i % 2}" fill="#ffffff" opacity="0.8"/>'
        if W > 360:  # the race's background repeats sideways: one moon, not one per copy
            s += circle(W - 70, 60, 22, "#fff7c2", 3)
    elif W > 360:  # likewise one sun
        s += circle(W - 70, 64, 26, "#ffd23f", 3)
    # (the clouds' own scale is not the waves' k, which must stay a whole number for the picture to repeat)
    for cx, cy, size in ((60, 70, 1.0), (200, 40, 0.8)):
        s += (f'<g transform="translate({cx} {cy}) scale({size})">'
              + outlined("M-30 10 a14 14 0 0 1 20 -16 a18 18 0 0 1 32 4 a12 12 0 0 1 6 22 h-52 a8 8 0 0 1 -6 -10 z", WHITE, 3)
              + "</g>")
    if name == "mountain":
        # closed below the picture, so that no base line crosses the sky
        s += outlined("M-4 380 L-4 250 L60 140 L100 190 L160 110 L230 200 L290 130 L364 250 L364 380 Z", far, 3)
        if W > 360:
            s += outlined(f"M300 250 L{fmt(W * 0.7)} 120 L{fmt(W + 4)} 250 Z", far, 3)
        s += outlined("M40 174 L60 140 L76 168 L66 162 Z M142 142 L160 110 L178 140 L160 134 Z M272 160 L290 130 L306 156 L290 150 Z", WHITE, 2.5)
    elif name == "castle":
        s += outlined(wave(220, 12, k, W, 0.5, bottom=380), far, 3)
        s += (rrect(110, 150, 40, 80, 4, "#8f89b8", 3) + outlined("M106 150 L130 118 L154 150 Z", "#ff6fb5", 3)
              + rrect(150, 180, 70, 50, 2, "#8f89b8", 3) + rrect(220, 160, 34, 70, 4, "#8f89b8", 3)
              + outlined("M216 160 L237 132 L258 160 Z", "#ff6fb5", 3)
              + rrect(124, 176, 12, 16, 6, "#ffd23f", 2) + rrect(178, 196, 14, 34, 7, "#5c3a6a", 2))
    elif name == "desert":
        s += outlined(wave(230, 16, k, W, 1.0, bottom=380), far, 3)
        s += outlined("M200 230 L240 170 L280 230 Z", "#e8b25c", 3)
    else:
        s += outlined(wave(225, 18, k, W, 0.3, bottom=380), far, 3)
    s += outlined(wave(270, 14, 2 * k, W, 1.2, bottom=380), near, 3)
    return svg(W, 360, s)


def ground_fill(p, mud=None):
    base, dark = mud or (p[4], p[5])
    s = f'<rect width="64" height="64" fill="{base}"/>'
    for x, y, r in ((14, 14, 5), (44, 22, 4), (26, 44, 6), (52, 50, 3.5), (10, 54, 3)):
        s += f'<ellipse cx="{x}" cy="{y}" rx="{r}" ry="{r * 0.7}" fill="{dark}"/>'
    return svg(64, 64, s)


def ground_top(p):
    """A 64 x 64 block of ground with its grassy (icy, sugary...) top; it repeats sideways."""
    top = p[6]
    s = ground_fill(p).split(">", 1)[1].rsplit("</svg>", 1)[0]
    s += f'<path d="M-4 26 L-4 9 ' + " ".join(f"Q{i * 16 + 8} 2 {i * 16 + 16} 9" for i in range(4)) + f' L68 9 L68 26 ' + " ".join(
        f"Q{64 - i * 16 - 8} 32 {64 - i * 16 - 16} 26" for i in range(4)) + f' Z" fill="{top}"/>'
    s += f'<path d="M0 9 ' + " ".join(f"Q{i * 16 + 8} 2 {i * 16 + 16} 9" for i in range(4)) + f'" fill="none" stroke="{INK}" stroke-width="3"/>'
    return svg(64, 64, s)


def decor_small(name, p):
    a = p[7]
    if name == "grass":
        s = outlined("M8 46 C4 30 16 20 32 22 C48 20 60 30 56 46 Z", "#3fb24f", 3)
        s += circle(20, 30, 4, a, 2) + circle(40, 28, 4, "#ffd23f", 2) + circle(32, 38, 4, a, 2)
    elif name == "candy":
        s = outlined("M32 46 V24", "none", 4) + circle(32, 18, 14, a, 3)
        s += outlined("M32 18 m-8 0 a8 8 0 1 1 8 8 a5 5 0 1 1 -4 -6", "none", 2.5, 'stroke="#ffffff"'.replace("stroke=", "data-x="))
        s += f'<path d="M24 18 a8 8 0 1 1 8 8 a5 5 0 1 1 -4 -6" fill="none" stroke="#ffffff" stroke-width="2.5"/>'
    elif name == "castle":
        s = outlined("M20 46 V10", "none", 3) + outlined("M20 10 L48 16 L20 24 Z", a, 3) + outlined("M12 46 h20", "none", 4)
    elif name == "desert":
        s = outlined("M26 46 V16 C26 8 38 8 38 16 V46 Z", "#3ecf5a", 3)
        s += outlined("M26 32 H18 V22 C18 18 24 18 24 22", "none", 3) + outlined("M38 28 H46 V20 C46 16 40 16 40 20", "none", 3)
        s += circle(32, 10, 3, "#ff6fb5", 2)
    elif name == "ice":
        s = circle(32, 34, 12, WHITE, 3) + circle(32, 16, 8, WHITE, 3)
        s += f'<circle cx="29" cy="15" r="1.5" fill="{INK}"/><circle cx="35" cy="15" r="1.5" fill="{INK}"/>'
        s += outlined("M32 18 l6 2 l-6 1 Z", "#ff9f1c", 1.5) + outlined("M24 24 h16", "none", 3, 'stroke-opacity="1"') 
    elif name == "mountain":
        s = outlined("M6 46 C8 30 20 22 32 24 C46 22 58 32 58 46 Z", "#a9b6c9", 3) + outlined("M20 34 q6 -4 12 0", "none", 2)
    else:
        s = rrect(27, 28, 10, 18, 4, "#fff2d6", 3) + outlined("M14 30 C14 14 50 14 50 30 Z", a, 3)
        s += circle(24, 23, 3, WHITE, 1.5) + circle(38, 21, 3, WHITE, 1.5)
    return svg(64, 32, s, (0, 0, 64, 48), "xMidYMax meet")


def decor_large(name, p):
    a = p[7]
    if name == "grass":
        s = rrect(56, 70, 16, 56, 6, "#a0683a", 3) + circle(64, 50, 40, "#3fb24f", 3.5) + circle(50, 42, 5, "#ff4d4d", 2) + circle(80, 56, 5, "#ff4d4d", 2)
    elif name == "candy":
        s = (outlined("M64 126 V50", "none", 12) + f'<path d="M64 126 V50" stroke="#ffffff" stroke-width="7"/>'
             + f'<path d="M64 120 V56" stroke="#ff4d4d" stroke-width="7" stroke-dasharray="6 8"/>'
             + outlined("M64 50 C64 20 100 20 100 44", "none", 12)
             + f'<path d="M64 50 C64 20 100 20 100 44" stroke="#ffffff" stroke-width="7" fill="none"/>'
             + f'<path d="M64 50 C64 20 100 20 100 44" stroke="#ff4d4d" stroke-width="7" fill="none" stroke-dasharray="6 8"/>')
    elif name == "castle":
        s = rrect(40, 40, 48, 86, 4, "#a5a3b8", 3.5) + outlined("M34 42 L64 6 L94 42 Z", "#ff6fb5", 3.5)
        s += rrect(56, 60, 16, 22, 8, "#ffd23f", 2.5) + rrect(54, 98, 20, 28, 10, "#5c3a6a", 2.5)
    elif name == "desert":
        s = outlined("M54 126 V30 C54 14 74 14 74 30 V126 Z", "#3ecf5a", 3.5)
        s += outlined("M54 80 H34 V50 C34 42 46 42 46 50 V68", "#3ecf5a", 3.5) + outlined("M74 66 H94 V44 C94 36 82 36 82 44 V56", "#3ecf5a", 3.5)
        s += circle(64, 18, 6, "#ff6fb5", 2.5)
    elif name == "ice" or name == "mountain":
        snow = name == "ice"
        s = rrect(58, 104, 12, 22, 3, "#a0683a", 3)
        for y, hw in ((20, 22), (50, 34), (80, 46)):
            s += outlined(f"M64 {y - 18} L{64 + hw} {y + 26} H{64 - hw} Z", "#2faa4f", 3.5)
            if snow:
                s += outlined(f"M64 {y - 18} L{64 + hw * 0.45} {y + 2} Q64 {y + 8} {64 - hw * 0.45} {y + 2} Z", WHITE, 2.5)
    else:
        s = rrect(50, 60, 28, 66, 10, "#fff2d6", 3.5) + outlined("M10 66 C10 10 118 10 118 66 Z", a, 3.5)
        for x, y, r in ((40, 40, 8), (70, 28, 7), (94, 48, 7), (64, 54, 5)):
            s += circle(x, y, r, WHITE, 2.5)
    return svg(128, 64, s, (0, 0, 128, 128), "xMidYMax meet")


def decor_drawing(name, p):
    """The large decoration's drawing alone, in its 128 x 128 box."""
    return decor_large(name, p).split(">", 1)[1].rsplit("</svg>", 1)[0]


def parallax_decor(name, p):
    """A tall landmark far behind the track, on a hill of the background's colour."""
    s = f'<g opacity="0.9" transform="translate(0 40) scale(2)">{decor_drawing(name, p)}</g>'
    s += outlined("M-2 320 C30 250 80 236 128 240 C180 236 226 256 258 320 Z", p[2], 3)
    return svg(256, 320, s)


def top_band(surface, p, clip):
    """The ground's top along a piece's surface, as the track draws it along its outline: a band in the
    theme's top colour inside the ground and the outline on the surface alone, so pieces standing side by
    side (a tent's two ramps) show no line between them."""
    s = f'<clipPath id="{clip}"><path d="M{surface} Z"/></clipPath>'
    s += (f'<path d="M{surface}" fill="none" stroke="{p[6]}" stroke-width="34" stroke-linejoin="round" '
          f'clip-path="url(#{clip})"/>')
    s += f'<path d="M{surface}" fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>'
    return s


def hill(p):
    """The hill piece's surface is the physics shape's: a cosine bump, 80 high over 176."""
    pts = [(x, 40 - 40 * math.cos(math.pi * (x - 88) / 88)) for x in range(0, 177, 4)]
    # kept 2.5 below the top edge so that the outline is not cut off
    surface = " L".join(f"{fmt(x)} {fmt(round(2.5 + y * 77.5 / 80, 2))}" for x, y in pts)
    s = f'<path d="M{surface} Z" fill="{p[4]}"/>'
    s += f'<ellipse cx="88" cy="50" rx="10" ry="6" fill="{p[5]}"/><ellipse cx="60" cy="66" rx="7" ry="4" fill="{p[5]}"/>'
    s += top_band(surface, p, "hillTop")
    return svg(176, 80, s)


def ramp(p):
    """The ramp piece is the physics shape's wedge: from the bottom-left corner up to the top-right one."""
    surface = "1 95 L207 2.5 L208 2.5 L208 96 L1 96"
    s = f'<path d="M{surface} Z" fill="{p[4]}"/>'
    s += f'<ellipse cx="180" cy="60" rx="10" ry="6" fill="{p[5]}"/><ellipse cx="150" cy="80" rx="7" ry="4" fill="{p[5]}"/>'
    s += (f'<clipPath id="rampTop"><path d="M{surface} Z"/></clipPath>'
          f'<path d="M1 95 L207 2.5 L240 2.5" fill="none" stroke="{p[6]}" stroke-width="34" clip-path="url(#rampTop)"/>'
          f'<path d="M3 94 L208 2.5" fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>')
    return svg(208, 96, s)


def fill_decor(p):
    s = ""
    for x, y, rx, ry in ((16, 30, 12, 9), (40, 20, 9, 7), (50, 38, 8, 6)):
        s += f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" fill="{p[5]}" stroke="{INK}" stroke-width="2.5"/>'
    return svg(64, 48, s)


def box(p):
    s = rrect(3, 3, 58, 58, 8, "#e0a060", 3.5) + rrect(10, 10, 44, 44, 4, "#c4843f", 2.5)
    s += outlined("M12 12 L52 52 M52 12 L12 52", "none", 3)
    return svg(64, 64, s)


def main(root):
    for name, p in THEMES.items():
        d = T + name + "/"
        write(root, d + "parallax", parallax(name, p))
        write(root, d + "groundFill", ground_fill(p))
        write(root, d + "groundTop", ground_top(p))
        write(root, d + "groundTopDecorSmall", decor_small(name, p))
        write(root, d + "groundTopDecorLarge", decor_large(name, p))
        write(root, d + "parallaxDecor", parallax_decor(name, p))
        write(root, d + "hill", hill(p))
        write(root, d + "ramp", ramp(p))
        write(root, d + "groundFillDecor", fill_decor(p))
        write(root, d + "boxEmpty", box(p))
    # The candy theme's mud is melted chocolate; the other themes use the shared fills below.
    write(root, T + "candy/mudFill", ground_fill(None, ("#8b5a3c", "#6e4129")))
    write(root, T + "candy/mudFillSolid", svg(64, 64, '<rect width="64" height="64" fill="#6e4129"/>'))
    # Fills of the terrain zones, repeating every 64 x 64: mud, water and snow.
    write(root, "Resource/Images/Tiles/mudFill", ground_fill(None, ("#9a6a45", "#7a5033")))
    write(root, "Resource/Images/Tiles/waterFill", ground_fill(None, ("#5cb8ff", "#8fd3ff")))
    write(root, "Resource/Images/Tiles/snowFill", ground_fill(None, ("#f4fbff", "#d4ecfa")))


if __name__ == "__main__":
    main(sys.argv[1])
