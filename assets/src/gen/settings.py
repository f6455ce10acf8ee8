#!/usr/bin/env python3
"""The rating prompt's pictures: the three seasonal mascots (sheets of two frames side by side, the second
waving) and the speech bubble whose tail points right, at the mascot in the screen's corner."""
import sys

from _svg import INK, RED, ORANGE, YELLOW, PURPLE, PINK, WHITE, SKIN, svg, write, outlined, circle, rrect, fmt

B = "Resource/Images/Buttons/"


def mascot_frames(kind, fw, fh):
    """Two frames side by side: the second waves."""
    out = ""
    for f in range(2):
        g = ""
        if kind == "unicorn":
            # Faces left, towards the speech bubble; the second frame lifts a front leg and nods.
            def leg(d):
                return (f'<path d="{d}" stroke="{INK}" stroke-width="24" stroke-linecap="round" fill="none"/>'
                        f'<path d="{d}" stroke="{WHITE}" stroke-width="15" stroke-linecap="round" fill="none"/>')
            for d in ("M104 176 L104 224", "M168 176 L168 224", "M196 176 L198 222"):
                g += leg(d)
            if f == 0:
                g += leg("M78 176 L78 222")
            g += outlined("M206 132 C236 128 246 160 232 196 C226 176 218 160 204 156 Z", PURPLE, 5)
            g += outlined("M62 160 C62 124 98 114 140 114 C190 114 218 128 218 160 C218 192 190 200 140 200 "
                          "C96 200 62 194 62 160 Z", WHITE, 5)
            if f == 1:
                g += leg("M84 178 C70 186 56 180 48 166")
            nod = ' transform="rotate(-6 84 110)"' if f == 1 else ""
            h = outlined("M70 136 C66 110 70 84 84 66 L112 84 C102 100 100 120 104 140 Z", WHITE, 5)
            h += outlined("M96 58 C116 62 126 86 120 112 C112 98 104 90 92 86 Z", PINK, 5)
            h += outlined("M104 74 C122 84 126 108 118 132 C112 116 106 108 98 104 Z", PURPLE, 4)
            h += outlined("M90 48 C70 34 40 40 28 60 C18 76 24 96 44 98 C60 100 80 92 94 80 Z", WHITE, 5)
            h += outlined("M66 44 L58 6 L78 40 Z", YELLOW, 4)
            h += outlined("M74 42 C80 32 90 34 92 44 Z", WHITE, 4)
            h += circle(54, 62, 6, INK, 0) + f'<circle cx="40" cy="80" r="6" fill="{PINK}" opacity="0.6"/>'
            h += outlined("M30 86 Q38 92 48 88", "none", 4)
            g += f"<g{nod}>{h}</g>"
        elif kind == "cat":
            g += outlined("M50 240 C30 180 50 120 104 120 C158 120 178 180 158 240 Z", "#4a4060", 5)
            g += circle(104, 96, 54, "#4a4060", 5)
            g += outlined("M60 70 L62 20 L96 48 Z M148 70 L146 20 L112 48 Z", "#4a4060", 5)
            g += circle(84, 92, 12, YELLOW, 4) + circle(124, 92, 12, YELLOW, 4)
            g += f'<ellipse cx="84" cy="92" rx="3" ry="8" fill="{INK}"/><ellipse cx="124" cy="92" rx="3" ry="8" fill="{INK}"/>'
            g += outlined("M96 116 Q104 124 112 116", "none", 4, 'stroke="#ffffff"'.replace("stroke=", "data-s="))
            g += f'<path d="M94 114 Q104 124 114 114" fill="none" stroke="{PINK}" stroke-width="4" stroke-linecap="round"/>'
            g += outlined("M120 210 C120 184 190 184 190 210 C190 240 120 240 120 210 Z", ORANGE, 5)
            g += outlined("M150 188 Q152 176 160 174", "none", 5)
            g += outlined("M136 206 l8 -8 l8 8 M164 206 l8 -8 l8 8 M140 222 Q155 232 170 222", "none", 4)
            if f == 1:
                g += outlined("M52 150 C30 130 24 110 30 96", "none", 16) + f'<path d="M52 150 C30 130 24 110 30 96" stroke="#4a4060" stroke-width="9" fill="none" stroke-linecap="round"/>'
        else:  # santa
            g += outlined("M20 250 C10 180 40 130 86 130 C132 130 162 180 152 250 Z", RED, 5)
            g += f'<rect x="20" y="200" width="134" height="14" fill="{INK}"/>' + rrect(76, 196, 22, 22, 4, YELLOW, 4)
            g += circle(86, 96, 40, SKIN, 5)
            g += outlined("M46 104 C46 160 126 160 126 104 C110 120 62 120 46 104 Z", WHITE, 5)
            g += outlined("M44 84 C44 30 110 20 140 50 L150 66 L124 72 C110 60 70 60 44 84 Z", RED, 5)
            g += circle(150, 68, 12, WHITE, 4) + outlined("M40 90 Q86 60 132 90 L132 74 Q86 46 40 74 Z", WHITE, 5)
            g += circle(72, 96, 5, INK, 0) + circle(100, 96, 5, INK, 0) + circle(86, 110, 7, "#ff9c9c", 4)
            arm = "M150 170 C168 150 170 130 164 116" if f == 1 else "M150 170 C166 190 166 210 160 226"
            g += f'<path d="{arm}" stroke="{INK}" stroke-width="24" fill="none" stroke-linecap="round"/>'
            g += f'<path d="{arm}" stroke="{RED}" stroke-width="15" fill="none" stroke-linecap="round"/>'
        bob = 0 if f == 0 else -6
        out += f'<g transform="translate({fmt(f * fw)} {bob})"><svg width="{fmt(fw)}" height="{fmt(fh)}" viewBox="0 0 {fmt(fw)} {fmt(fh)}">{g}</svg></g>'
    return svg(2 * fw, fh, out)


def bubble(w, h):
    s = outlined(f"M20 8 H{fmt(w - 50)} Q{fmt(w - 34)} 8 {fmt(w - 34)} 24 V{fmt(h * 0.45)} L{fmt(w - 4)} {fmt(h * 0.62)} "
                 f"L{fmt(w - 34)} {fmt(h * 0.68)} V{fmt(h - 24)} Q{fmt(w - 34)} {fmt(h - 8)} {fmt(w - 50)} {fmt(h - 8)} H20 "
                 f"Q6 {fmt(h - 8)} 6 {fmt(h - 24)} V24 Q6 8 20 8 Z", WHITE, 4)
    return svg(w, h, s)



def main(root):
    write(root, B + "bubble", bubble(371.025, 118.575))
    write(root, B + "fairytale_unicorn_256", mascot_frames("unicorn", 256, 242))
    write(root, B + "halloween_cat_256", mascot_frames("cat", 208, 256))
    write(root, B + "winter_santa_256", mascot_frames("santa", 173, 256))


if __name__ == "__main__":
    main(sys.argv[1])
