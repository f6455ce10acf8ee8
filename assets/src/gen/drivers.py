#!/usr/bin/env python3
"""The eight drivers: the in-race picture (head and shoulders, the lower part hidden by the car's front
panel) and the avatar of the selection cards and the podium (the whole figure). Each character's head is
drawn once in a 100 x 100 box and reused by both pictures."""
import sys

from _svg import INK, RED, ORANGE, YELLOW, GREEN, PINK, WHITE, SKIN, svg, write, outlined, circle, rrect, fmt, catalogue, asset_name

G = "Resource/Images/Game/"


def eyes(x1, x2, y, r=5.5):
    s = ""
    for x in (x1, x2):
        s += circle(x, y, r, WHITE, 2.5) + f'<circle cx="{fmt(x + 1)}" cy="{fmt(y + 1)}" r="{fmt(r * 0.5)}" fill="{INK}"/>'
    return s


def smile(x, y, w=14):
    return outlined(f"M{fmt(x - w / 2)} {fmt(y)} Q{fmt(x)} {fmt(y + w * 0.6)} {fmt(x + w / 2)} {fmt(y)}", "none", 3)


def cheeks(x1, x2, y):
    return "".join(f'<circle cx="{fmt(x)}" cy="{fmt(y)}" r="5" fill="{PINK}" opacity="0.5"/>' for x in (x1, x2))


def head(name):
    """A head facing the viewer (a little to the right), centred near (50, 48) of a 100 x 100 box."""
    if name == "cat":
        s = outlined("M22 34 L26 6 L46 22 Z", ORANGE) + outlined("M78 34 L74 6 L54 22 Z", ORANGE)
        s += outlined("M27 26 L29 14 L38 22 Z", PINK, 0)
        s += circle(50, 50, 32, ORANGE, 3.5)
        s += outlined("M36 22 l4 8 M50 19 v9 M64 22 l-4 8", "none", 3)
        s += eyes(39, 61, 46) + outlined("M46 56 h8 l-4 5 Z", PINK, 2.5) + smile(50, 62, 12)
        s += outlined("M20 56 h14 M20 64 l14 -4 M80 56 h-14 M80 64 l-14 -4", "none", 2)
        return s
    if name == "girl":
        s = circle(16, 48, 12, "#8a4b2a", 3) + circle(84, 48, 12, "#8a4b2a", 3)
        s += circle(50, 52, 30, SKIN, 3.5)
        s += outlined("M20 50 C18 20 38 14 50 14 C64 14 84 20 80 50 C70 36 58 30 40 32 C34 36 26 42 20 50 Z", "#8a4b2a", 3.5)
        s += outlined("M66 18 l10 -8 l2 12 Z M66 18 l-4 -12 l12 4 Z", RED, 2.5)
        s += eyes(40, 60, 52, 5) + cheeks(32, 68, 62) + smile(50, 64, 14)
        return s
    if name == "pizza":
        s = outlined("M12 20 Q50 4 88 20 L50 96 Z", "#ffcf5c", 3.5)
        s += outlined("M12 20 Q50 4 88 20 L84 28 Q50 14 16 28 Z", "#d98c3f", 3)
        s += circle(30, 36, 6, RED, 2) + circle(66, 34, 6, RED, 2) + circle(50, 72, 5, RED, 2)
        s += eyes(42, 58, 46, 5) + smile(50, 58, 12)
        return s
    if name == "fireman":
        s = circle(50, 54, 28, SKIN, 3.5)
        s += outlined("M14 40 Q50 30 86 40 L86 46 Q50 38 14 46 Z", RED, 3)
        s += outlined("M24 40 C24 10 76 10 76 40 Z", RED, 3.5)
        s += rrect(42, 18, 16, 14, 3, YELLOW, 2.5)
        s += eyes(40, 60, 56, 5) + cheeks(32, 68, 66) + smile(50, 68, 14)
        return s
    if name == "dino":  # drawn in a 170 x 100 box: a long friendly snout to the right
        s = outlined("M40 30 l6 -14 l8 12 l8 -14 l8 14 l8 -12 l6 14", YELLOW, 3)
        s += outlined("M30 60 C30 20 70 14 100 24 C130 30 160 34 160 58 C160 80 130 84 100 82 L60 86 C40 88 30 80 30 60 Z", GREEN, 3.5)
        s += eyes(78, 100, 40, 7) + outlined("M100 66 Q124 76 148 62", "none", 3)
        s += f'<circle cx="146" cy="46" r="2.5" fill="{INK}"/><circle cx="154" cy="48" r="2.5" fill="{INK}"/>'
        s += cheeks(66, 118, 56)
        return s
    if name == "alien":
        s = outlined("M36 24 L28 6", "none", 3) + circle(28, 6, 5, PINK, 2.5)
        s += outlined("M64 24 L72 6", "none", 3) + circle(72, 6, 5, PINK, 2.5)
        s += outlined("M50 16 C76 16 86 36 84 54 C82 76 64 90 50 90 C36 90 18 76 16 54 C14 36 24 16 50 16 Z", "#9be86f", 3.5)
        s += outlined("M26 46 C30 36 44 38 44 50 C40 60 28 58 26 46 Z", INK, 2) + outlined("M74 46 C70 36 56 38 56 50 C60 60 72 58 74 46 Z", INK, 2)
        s += f'<circle cx="36" cy="45" r="3" fill="{WHITE}"/><circle cx="64" cy="45" r="3" fill="{WHITE}"/>'
        s += smile(50, 70, 12)
        return s
    if name == "robot":
        s = outlined("M50 14 V4", "none", 3) + circle(50, 4, 5, RED, 2.5)
        s += rrect(18, 14, 64, 60, 14, "#b8c4d6", 3.5)
        s += rrect(26, 26, 48, 26, 8, "#2b3a55", 3)
        s += f'<circle cx="40" cy="39" r="5" fill="#7dfcff"/><circle cx="60" cy="39" r="5" fill="#7dfcff"/>'
        s += rrect(36, 58, 28, 8, 3, YELLOW, 2.5) + rrect(10, 34, 8, 18, 3, ORANGE, 2.5) + rrect(82, 34, 8, 18, 3, ORANGE, 2.5)
        return s
    if name == "santa":
        s = outlined("M20 62 C20 96 80 96 80 62 Z", WHITE, 3)
        s += circle(50, 52, 27, SKIN, 3.5)
        s += outlined("M24 58 C24 92 76 92 76 58 C66 68 34 68 24 58 Z", WHITE, 3)
        s += outlined("M24 38 C26 10 64 4 84 22 L90 30 L74 34 C64 28 40 28 24 38 Z", RED, 3.5)
        s += circle(90, 32, 7, WHITE, 2.5) + outlined("M20 42 Q50 26 80 42 L80 34 Q50 20 20 34 Z", WHITE, 3)
        s += eyes(40, 60, 50, 4.5) + circle(50, 58, 5, "#ff9c9c", 2.5) + outlined("M40 68 Q50 74 60 68", "none", 2.5)
        return s
    raise KeyError(name)


# asset name: in-race size, avatar file and size, coat colour, in catalogue order
DRIVERS = {
    asset_name(d["img"]): (d["width"], d["height"], asset_name(d["selectScene"]["img"]),
                           d["selectScene"]["width"], d["selectScene"]["height"], d["colours"]["coat"])
    for d in catalogue()["drivers"]
}
COAT = {name: d[5] for name, d in DRIVERS.items()}

def shoulders(name, width=100, y=86):
    c = COAT[name]
    x0, x1 = (width - 64) / 2, (width + 64) / 2
    return outlined(f"M{fmt(x0)} {fmt(y + 20)} C{fmt(x0)} {fmt(y)} {fmt(x1)} {fmt(y)} {fmt(x1)} {fmt(y + 20)} Z", c, 3.5)


def driver_svg(name, w, h):
    bw = 170 if name == "dino" else 100
    body = shoulders(name, bw if name != "dino" else 100) + head(name)
    return svg(w, h, f'<g transform="translate(0 -6)">{body}</g>', (0, 0, bw, 106)).replace(
        'viewBox=', 'preserveAspectRatio="xMidYMax meet" viewBox=')


def figure(name):
    """The whole character in a 100 x 125 box (170 x 160 for the dino)."""
    c = COAT[name]
    if name == "dino":
        s = outlined("M20 120 C0 110 0 90 10 84 C20 96 30 104 44 104 Z", GREEN, 3.5)
        s += outlined("M30 112 C26 78 50 66 76 66 C106 66 122 84 120 112 Z", GREEN, 3.5)
        s += outlined("M52 96 C60 86 92 86 100 100 C92 110 60 110 52 96 Z", "#c9f29b", 2.5)
        s += rrect(44, 108, 22, 26, 10, GREEN, 3.5) + rrect(90, 108, 22, 26, 10, GREEN, 3.5)
        s += f'<g transform="translate(10 0) scale(0.95)">{head(name)}</g>'
        return s, (0, -4, 180, 140)
    s = rrect(33, 96, 14, 26, 6, "#4a4060" if name != "robot" else "#8fa0b8", 3.5)
    s += rrect(53, 96, 14, 26, 6, "#4a4060" if name != "robot" else "#8fa0b8", 3.5)
    s += outlined("M22 84 L12 100", "none", 9) + outlined("M22 84 L12 100", "none", 5, f'stroke="{c}"'.replace("stroke=", "data-c=")) if False else ""
    for sx in (1, -1):
        x = 50 + sx * 30
        s += f'<path d="M{fmt(50 + sx * 20)} 78 L{fmt(x + sx * 6)} 98" stroke="{INK}" stroke-width="11" stroke-linecap="round"/>'
        s += f'<path d="M{fmt(50 + sx * 20)} 78 L{fmt(x + sx * 6)} 98" stroke="{c}" stroke-width="6" stroke-linecap="round"/>'
        s += circle(x + sx * 6, 100, 5, SKIN if name not in ("robot", "alien", "cat", "dino") else
                    {"robot": "#b8c4d6", "alien": "#9be86f", "cat": ORANGE}[name], 2.5)
    s += rrect(28, 70, 44, 36, 14, c, 3.5)
    if name == "robot":
        s += rrect(38, 78, 24, 14, 4, "#2b3a55", 2.5) + f'<circle cx="45" cy="85" r="2.5" fill="{RED}"/><circle cx="55" cy="85" r="2.5" fill="{GREEN}"/>'
    if name == "santa":
        s += f'<rect x="28" y="90" width="44" height="6" fill="{INK}"/>' + rrect(45, 88, 10, 10, 2, YELLOW, 2)
    if name == "fireman":
        s += f'<rect x="30" y="92" width="40" height="4" fill="{YELLOW}"/>'
    s += f'<g transform="translate(8 -2) scale(0.84)">{head(name)}</g>'
    return s, (0, -2, 100, 127)


def avatar_svg(name, w, h):
    s, view = figure(name)
    return svg(w, h, s, view)


def main(root):
    for name, (w, h, avatar, aw, ah, _) in DRIVERS.items():
        write(root, G + name, driver_svg(name, w, h))
        write(root, G + avatar, avatar_svg(name, aw, ah))


if __name__ == "__main__":
    main(sys.argv[1])
