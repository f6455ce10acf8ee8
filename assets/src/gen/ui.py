#!/usr/bin/env python3
"""Buttons of every screen, the race HUD, gems, the dust droplet, the store badges and the missing-level
stand-in. Round buttons share one look: a coloured disc with a thick outline, a light rim and a white
symbol; symbols are drawn in a 100 x 100 box."""
import math
import sys

from _svg import INK, RED, ORANGE, YELLOW, GREEN, BLUE, PURPLE, PINK, WHITE, SKIN, svg, write, outlined, circle, rrect, text, fmt

B = "Resource/Images/Buttons/"

SYMBOLS = {
    "home": "M24 52 L50 26 L76 52 M32 46 V76 H68 V46 M44 76 V60 H56 V76",
    "reset": "M70 40 A24 24 0 1 0 74 58 M72 24 V42 H54",
    "right": "M28 50 H70 M52 30 L72 50 L52 70",
    "left": "M72 50 H30 M48 30 L28 50 L48 70",
    "up": "M50 74 V30 M30 48 L50 28 L70 48",
    "down": "M50 26 V70 M30 52 L50 72 L70 52",
    "close": "M34 34 L66 66 M66 34 L34 66",
}


def round_button(size, colour, symbol=None, inner=""):
    s = circle(50, 50, 45, colour, 6)
    s += f'<path d="M22 36 A32 32 0 0 1 50 18" fill="none" stroke="{WHITE}" stroke-width="6" stroke-linecap="round" opacity="0.55"/>'
    if symbol:
        d = SYMBOLS[symbol]
        s += f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="17" stroke-linecap="round" stroke-linejoin="round"/>'
        s += f'<path d="{d}" fill="none" stroke="{WHITE}" stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>'
    s += inner
    return svg(size, size, s, (0, 0, 100, 100))


def play_symbol():
    return outlined("M40 30 L72 50 L40 70 Z", WHITE, 5)


def cogwheel(size):
    pts = []
    for i in range(16):
        a = i * math.pi / 8
        r = 46 if i % 2 == 0 else 36
        for da in (-0.17, 0.17):
            pts.append(f"{fmt(round(50 + r * math.cos(a + da), 2))} {fmt(round(50 + r * math.sin(a + da), 2))}")
    s = outlined("M" + " L".join(pts) + " Z", "#b8c4d6", 6) + circle(50, 50, 14, WHITE, 6)
    return svg(size, size, s, (0, 0, 100, 100))


def gem(colour, light):
    s = outlined("M30 12 H70 L90 36 L50 90 L10 36 Z", colour, 6)
    s += outlined("M10 36 H90 M30 12 L40 36 L50 90 L60 36 L70 12", "none", 3.5)
    s += f'<path d="M34 18 L40 30" stroke="{light}" stroke-width="6" stroke-linecap="round"/>'
    return svg(40, 40, s, (0, 0, 100, 100))


def badge(w, h, top, bottom):
    s = rrect(1.5, 1.5, w - 3, h - 3, 8, "#1c1a24", 2, 'stroke="#b8b8c8"'.replace("stroke=", "data-s="))
    s += text(w / 2, h * 0.42, h * 0.22, top, WHITE, sw=0)
    s += text(w / 2, h * 0.8, h * 0.38, bottom, WHITE, sw=0)
    return svg(w, h, s)


def spinner():
    s = ""
    cols = [RED, ORANGE, YELLOW, GREEN, BLUE, PURPLE, PINK, "#7ad0ff"]
    for i, c in enumerate(cols):
        a = i * 2 * math.pi / 8 - math.pi / 2
        s += circle(60 + 42 * math.cos(a), 60 + 42 * math.sin(a), 6 + i * 0.9, c, 3)
    return svg(120, 120, s)


def main(root):
    write(root, B + "game_home", round_button(80, ORANGE, "home"))
    write(root, B + "game_reset", round_button(80, YELLOW, "reset"))
    write(root, B + "game_right", round_button(80, GREEN, "right"))
    write(root, B + "game_left", round_button(32, BLUE, "left"))
    write(root, B + "playbutton", round_button(80, GREEN, None, play_symbol()))
    write(root, B + "up", round_button(80, PURPLE, "up"))
    write(root, B + "left", round_button(80, BLUE, "left"))
    write(root, B + "right", round_button(80, BLUE, "right"))
    write(root, B + "close", round_button(40, RED, "close"))
    write(root, B + "downloadbutton", round_button(64, GREEN, "down"))
    write(root, B + "cogwheel", cogwheel(27))
    write(root, B + "facebook", svg(60, 60, rrect(5, 5, 90, 90, 22, BLUE, 6)
          + outlined("M50 76 C20 56 18 32 34 28 C44 26 50 34 50 40 C50 34 56 26 66 28 C82 32 80 56 50 76 Z", WHITE, 5),
          (0, 0, 100, 100)))
    write(root, B + "lock", svg(35, 46, outlined("M24 46 V32 C24 14 76 14 76 32 V46", "none", 16)
          + f'<path d="M24 46 V32 C24 14 76 14 76 32 V46" fill="none" stroke="#d9d9e6" stroke-width="8"/>'
          + rrect(10, 44, 80, 80, 14, YELLOW, 6) + circle(50, 76, 9, INK, 0) + rrect(46, 78, 8, 24, 4, INK, 0),
          (0, 0, 100, 131)))
    write(root, B + "stopwatch", svg(31.2, 31.2, rrect(42, 4, 16, 14, 4, RED, 5) + circle(50, 56, 38, WHITE, 6)
          + outlined("M50 56 V32 M50 56 L64 66", "none", 6), (0, 0, 100, 100)))
    write(root, B + "attr_speed", svg(16, 16, outlined("M58 6 L20 56 H48 L40 94 L80 40 H52 Z", YELLOW, 7), (0, 0, 100, 100)))
    write(root, B + "attr_accel", svg(16, 16, outlined("M20 80 L70 30 M40 26 H74 V60", "none", 22)
          + f'<path d="M20 80 L70 30 M40 26 H74 V60" fill="none" stroke="{ORANGE}" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>',
          (0, 0, 100, 100)))
    write(root, B + "attr_jump", svg(16, 16, outlined("M10 86 Q50 -20 90 86", "none", 22)
          + f'<path d="M10 86 Q50 -20 90 86" fill="none" stroke="{GREEN}" stroke-width="11" stroke-linecap="round"/>',
          (0, 0, 100, 100)))
    write(root, B + "checkYes", svg(24, 24, rrect(6, 6, 88, 88, 18, GREEN, 7) + outlined("M26 52 L44 70 L76 32", "none", 20)
          + f'<path d="M26 52 L44 70 L76 32" fill="none" stroke="{WHITE}" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>',
          (0, 0, 100, 100)))
    write(root, B + "checkNo", svg(24, 24, rrect(6, 6, 88, 88, 18, WHITE, 7), (0, 0, 100, 100)))
    write(root, B + "drop_trophy", svg(40, 40, outlined("M28 18 C8 18 8 44 32 46 M72 18 C92 18 92 44 68 46", "none", 7)
          + outlined("M26 10 H74 V36 C74 56 60 62 50 62 C40 62 26 56 26 36 Z", YELLOW, 6)
          + rrect(44, 60, 12, 14, 2, YELLOW, 5) + rrect(30, 74, 40, 16, 5, ORANGE, 6)
          + outlined("M40 22 L42 40", "none", 0, 'stroke="#fff"'.replace("stroke=", "data-s=")), (0, 0, 100, 100)))
    write(root, B + "loading", spinner())
    write(root, B + "badge_apple", badge(142.12, 42.24, "Download on the", "App Store"))
    write(root, B + "badge_google", badge(141, 42, "GET IT ON", "Google Play"))
    write(root, B + "badge_amazon", badge(132, 38.5, "available at", "Amazon Appstore"))

    # Start and finish posts of the tracks.
    write(root, "Resource/Images/Tiles/startFlag", svg(64, 160, rrect(8, 20, 8, 138, 4, "#d9d9e6", 3)
          + outlined("M16 24 L60 40 L16 58 Z", GREEN, 3.5) + circle(12, 16, 7, YELLOW, 3)))
    chk = "".join(f'<rect x="{20 + (i % 4) * 17}" y="{30 + (i // 4) * 17}" width="17" height="17" fill="{INK if (i + i // 4) % 2 else WHITE}"/>'
                  for i in range(16))
    write(root, "Resource/Images/Tiles/finishFlag", svg(96, 320, rrect(8, 24, 12, 292, 5, "#d9d9e6", 3.5)
          + chk + rrect(20, 30, 68, 68, 2, "none", 3.5) + circle(14, 18, 10, YELLOW, 3.5)))
    write(root, "Resource/Images/Tiles/gemBlueStroked", gem("#3aa8ff", "#d4f0ff"))
    write(root, "Resource/Images/Tiles/gemRedStroked", gem(RED, "#ffd0d0"))
    # The dust droplet is white so that the race can tint it with each theme's dust colour.
    write(root, "Resource/Images/Particles/droplet", svg(16, 16,
          '<defs><radialGradient id="d"><stop offset="0" stop-color="#fff" stop-opacity="1"/>'
          '<stop offset="0.6" stop-color="#fff" stop-opacity="0.8"/><stop offset="1" stop-color="#fff" stop-opacity="0"/>'
          '</radialGradient></defs><circle cx="8" cy="8" r="8" fill="url(#d)"/>'))
    write(root, "Resource/Images/Fallback/missingLevel", svg(140, 160, rrect(4, 4, 132, 152, 16, "#d9d9e6", 5)
          + text(70, 104, 64, "?", WHITE, sw=5)))


if __name__ == "__main__":
    main(sys.argv[1])
