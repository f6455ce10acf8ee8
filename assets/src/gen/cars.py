#!/usr/bin/env python3
"""The six cars: body, mask (the front panel drawn over the driver's legs), wheels, and the whole sled
for the ghost. Drawn around the chassis centre at (0, 0), the front to the right; sizes, wheel places,
driver places and colours come from the catalogue the race reads, so wheels sit in their arches and the
driver in the cockpit."""
import math
import sys

from _svg import GLASS, INK, RED, BLUE, YELLOW, WHITE, PINK, TYRE, svg, write, outlined, circle, rrect, fmt, catalogue, asset_name

G = "Resource/Images/Game/"


def geometry(car):
    """A catalogue car as the drawing uses it: body and mask size, mask place, driver place, wheel places
    and the body's two colours."""
    img = car["imageConfig"]
    return dict(w=img["body"]["width"], h=img["body"]["height"], mw=img["mask"]["width"], mh=img["mask"]["height"],
                mx=car["maskOffsetX"], my=car["maskOffsetY"], dx=car["driverOffsetX"], dy=car["driverOffsetY"],
                wd=car["wheelDistance"], dl=car["damperLength"], r=car["wheelRadius"],
                main=car["colours"]["main"], trim=car["colours"]["trim"])


# asset name: geometry, in catalogue order
CARS = {asset_name(car["imageConfig"]["body"]["img"]): geometry(car) for car in catalogue()["cars"]}


def band(c):
    """The lower body from the sill down, with arches around the wheels."""
    hw = c["w"] / 2 - 2.5
    top = c["my"] - c["mh"] / 2 + 2
    bot = min(c["h"] / 2 - 2.5, c["dl"] - 4)
    ra = c["r"] + 4
    d = f"M{fmt(-hw)} {fmt(top + 8)} Q{fmt(-hw)} {fmt(top)} {fmt(-hw + 8)} {fmt(top)} L{fmt(hw - 14)} {fmt(top)} "
    d += f"Q{fmt(hw)} {fmt(top)} {fmt(hw)} {fmt(top + 12)} L{fmt(hw)} {fmt(bot - 6)} Q{fmt(hw)} {fmt(bot)} {fmt(hw - 6)} {fmt(bot)} "
    for wx in (c["wd"], -c["wd"]):
        dy = c["dl"] - bot
        if dy < ra:
            dx = math.sqrt(ra * ra - dy * dy)
            d += f"L{fmt(wx + dx)} {fmt(bot)} A{fmt(ra)} {fmt(ra)} 0 0 0 {fmt(wx - dx)} {fmt(bot)} "
    d += f"L{fmt(-hw + 6)} {fmt(bot)} Q{fmt(-hw)} {fmt(bot)} {fmt(-hw)} {fmt(bot - 6)} Z"
    return d, top, bot, hw


def lights(c, top, hw):
    return (f'<rect x="{fmt(hw - 7)}" y="{fmt(top + 6)}" width="6" height="7" rx="2.5" fill="{YELLOW}" stroke="{INK}" stroke-width="2"/>'
            f'<rect x="{fmt(-hw + 1)}" y="{fmt(top + 6)}" width="5" height="7" rx="2" fill="{RED}" stroke="{INK}" stroke-width="2"/>')


def front_panel(name, c):
    """What the mask holds, in chassis coordinates."""
    if name == "ufo":
        hw = c["w"] / 2 - 2.5
        top = c["my"] - c["mh"] / 2 + 14
        mid = top + 14
        s = outlined(f"M{fmt(-hw)} {fmt(mid)} C{fmt(-hw + 10)} {fmt(top - 4)} {fmt(hw - 10)} {fmt(top - 4)} {fmt(hw)} {fmt(mid)} "
                     f"C{fmt(hw - 14)} {fmt(mid + 20)} {fmt(-hw + 14)} {fmt(mid + 20)} {fmt(-hw)} {fmt(mid)} Z", c["main"], 3.5)
        for i in range(5):
            x = -hw + 22 + i * (2 * hw - 44) / 4
            s += circle(x, mid + 2, 4.5, YELLOW if i % 2 == 0 else PINK, 2)
        s += outlined(f"M{fmt(-30)} {fmt(mid + 15)} Q0 {fmt(mid + 30)} 30 {fmt(mid + 15)}", "#9be86f", 3)
        return s
    if name == "sled":
        s = outlined("M-72 14 L40 14 Q58 14 62 0 Q66 -14 74 -12 Q78 -8 72 4 Q64 34 38 34 L-64 34 Q-72 34 -72 26 Z", c["main"], 3.5)
        s += outlined("M-60 20 h92", "none", 2.5, 'stroke-dasharray="10 8"')
        # The runner rests where the hidden wheels meet the ground, 58 below the centre.
        s += outlined("M-70 56 L52 56 Q74 56 76 36", "none", 5)
        s += outlined("M-40 34 v22 M20 34 v22", "none", 4)
        return s
    d, top, bot, hw = band(c)
    s = outlined(d, c["main"], 3.5)
    s += lights(c, top, hw)
    if name == "ambulance":
        s += f'<rect x="{fmt(-hw + 8)}" y="{fmt(top + 16)}" width="{fmt(2 * hw - 20)}" height="6" fill="{RED}"/>'
    if name == "police":
        s += f'<rect x="{fmt(-hw + 8)}" y="{fmt(top + 12)}" width="{fmt(2 * hw - 20)}" height="5" fill="{WHITE}"/>'
    if name == "firetruck":
        s += f'<rect x="{fmt(-hw + 8)}" y="{fmt(top + 13)}" width="{fmt(2 * hw - 20)}" height="5" fill="{YELLOW}"/>'
    if name == "icecream":
        for i in range(6):
            s += circle(-hw + 18 + i * 20, top + 16, 3, [YELLOW, WHITE, "#7ad0ff"][i % 3], 1.5)
    s += outlined(f"M{fmt(c['dx'] - 20)} {fmt(top + 8)} h14", "none", 3)
    return s


def back_parts(name, c):
    """The body behind the driver: cabin, boxes, ladders, domes."""
    hw = c["w"] / 2 - 2.5
    ht = c["h"] / 2 - 2.5
    top = c["my"] - c["mh"] / 2 + 2
    dx = c["dx"]
    s = ""
    if name == "icecream":
        s += rrect(-hw, -ht + 16, hw + dx - 30, top + ht - 12, 8, c["main"], 3.5)
        s += f'<path d="M{fmt(-hw + 3)} {fmt(-ht + 30)} h{fmt(hw + dx - 36)}" stroke="{WHITE}" stroke-width="6"/>'
        s += outlined(f"M-46 {fmt(-ht + 16)} L-36 {fmt(-ht + 36)} L-26 {fmt(-ht + 16)} Z", "#f3c98b", 2.5)
        s += circle(-36, -ht + 10, 9, "#ffb3d9", 2.5)
        s += circle(-36, -ht + 2 + 4, 4, RED, 2)
        s += outlined(f"M{fmt(dx - 24)} {fmt(top)} L{fmt(dx + 18)} {fmt(-ht + 18)} L{fmt(dx + 26)} {fmt(-ht + 18)}", "none", 4)
        s += rrect(-hw + 12, -ht + 40, 36, 18, 4, GLASS, 2.5)
    elif name == "ambulance":
        s += rrect(-hw, -ht + 6, hw - 4, top + ht - 2, 8, c["main"], 3.5)
        s += f'<path d="M{fmt(-hw / 2 - 2)} {fmt(-ht + 16)} v22 M{fmt(-hw / 2 - 13)} {fmt(-ht + 27)} h22" stroke="{RED}" stroke-width="7"/>'
        s += rrect(-20, -ht - 0.5, 16, 9, 3, BLUE, 2.5)
        s += outlined(f"M-6 {fmt(top)} L-6 {fmt(-ht + 30)} L{fmt(dx + 16)} {fmt(-ht + 30)} L{fmt(hw - 8)} {fmt(top)}", GLASS, 3, 'fill-opacity="0.55"')
    elif name == "firetruck":
        s += rrect(-hw, top - 22, hw + dx - 34, 26, 6, c["main"], 3.5)
        s += outlined(f"M{fmt(-hw + 4)} {fmt(-ht + 14)} L{fmt(dx - 10)} {fmt(-ht + 20)}", "none", 9)
        s += f'<path d="M{fmt(-hw + 4)} {fmt(-ht + 14)} L{fmt(dx - 10)} {fmt(-ht + 20)}" stroke="#d9d9e6" stroke-width="4" stroke-linecap="round"/>'
        for i in range(7):
            x = -hw + 12 + i * 14
            y = -ht + 14 + (x + hw - 4) * 6 / (dx - 10 + hw - 4)
            s += f'<path d="M{fmt(x)} {fmt(y - 4)} v8" stroke="{INK}" stroke-width="2"/>'
        s += f'<path d="M{fmt(-hw + 4)} {fmt(-ht + 20)} L{fmt(-hw + 4)} {fmt(top - 22)}" stroke="{INK}" stroke-width="3"/>'
        s += circle(-30, top - 9, 8, YELLOW, 2.5)
        s += outlined(f"M{fmt(dx - 24)} {fmt(top)} L{fmt(dx - 24)} {fmt(-ht + 24)} L{fmt(dx + 14)} {fmt(-ht + 24)} L{fmt(hw - 6)} {fmt(top)}", c["main"], 3.5)
        s += outlined(f"M{fmt(dx + 8)} {fmt(top - 4)} L{fmt(dx + 14)} {fmt(-ht + 30)} L{fmt(dx + 20)} {fmt(-ht + 30)} L{fmt(hw - 14)} {fmt(top - 4)} Z", GLASS, 2.5)
        s += rrect(dx - 18, -ht + 17, 12, 8, 3, BLUE, 2.5)
    elif name == "police":
        s += outlined(f"M{fmt(-hw)} {fmt(top + 4)} Q{fmt(-hw + 10)} {fmt(top - 20)} {fmt(-hw + 40)} {fmt(top - 22)} L{fmt(dx - 30)} {fmt(top - 22)} L{fmt(dx - 30)} {fmt(top)}", c["main"], 3.5)
        s += outlined(f"M{fmt(dx + 22)} {fmt(top)} L{fmt(dx + 34)} {fmt(top - 22)} L{fmt(dx + 40)} {fmt(top - 22)} L{fmt(hw - 16)} {fmt(top)}", GLASS, 3, 'fill-opacity="0.6"')
        s += rrect(-hw + 26, top - 34, 30, 12, 4, RED, 2.5) + rrect(-hw + 40, top - 34, 16, 12, 4, BLUE, 2.5)
        s += f'<path d="M{fmt(-hw + 38)} {fmt(top - 22)} v6" stroke="{INK}" stroke-width="3"/>'
    elif name == "ufo":
        s += outlined(f"M-44 {fmt(top + 18)} C-44 {fmt(-ht - 8)} 44 {fmt(-ht - 8)} 44 {fmt(top + 18)} Z", GLASS, 3.5, 'fill-opacity="0.7"')
        s += f'<path d="M-28 {fmt(-ht + 16)} Q-20 {fmt(-ht + 4)} -6 {fmt(-ht + 2)}" stroke="{WHITE}" stroke-width="4" fill="none" stroke-linecap="round"/>'
        s += outlined(f"M0 {fmt(-ht + 2)} v-0", "none", 3)
    elif name == "sled":
        s += outlined("M-72 14 L-72 -24 Q-72 -40 -56 -40 L-44 -40 Q-36 -40 -36 -30 L-36 14 Z", c["trim"], 3.5)
        s += outlined("M-66 -30 h24 M-66 -18 h24 M-66 -6 h24", "none", 2.5)
        s += circle(-54, -46, 7, YELLOW, 2.5)
    return s


def wheel_svg(big=False):
    r = 28
    s = circle(0, 0, r, TYRE, 3.5)
    if big:
        for i in range(12):
            a = i * math.pi / 6
            s += circle(r * math.cos(a), r * math.sin(a), 4, TYRE, 2.5)
    s += circle(0, 0, 14, "#d9d9e6", 3)
    s += circle(0, 0, 5, YELLOW, 2.5)
    for i in range(5):
        a = i * 2 * math.pi / 5
        s += f'<circle cx="{fmt(9.5 * math.cos(a))}" cy="{fmt(9.5 * math.sin(a))}" r="1.8" fill="{INK}"/>'
    s += f'<path d="M-18 -14 A22 22 0 0 1 -4 -22" stroke="#6e6390" stroke-width="3" fill="none" stroke-linecap="round"/>'
    return svg(60, 60, s, (-30, -30, 60, 60))


def main(root):
    for name, c in CARS.items():
        view = (-c["w"] / 2, -c["h"] / 2, c["w"], c["h"])
        back = back_parts(name, c)
        front = front_panel(name, c)
        body = back + front
        write(root, G + name, svg(c["w"], c["h"], body, view))
        mview = (c["mx"] - c["mw"] / 2, c["my"] - c["mh"] / 2, c["mw"], c["mh"])
        write(root, G + name + "Mask", svg(c["mw"], c["mh"], front, mview))
        if name == "sled":
            write(root, G + "sledFull", svg(c["w"], c["h"], body, view))
    write(root, G + "wheel", wheel_svg())
    write(root, G + "wheelBig", wheel_svg(True))
    write(root, G + "hiddenwheel", svg(60, 60, '<circle cx="30" cy="30" r="28" fill="none"/>'))


if __name__ == "__main__":
    main(sys.argv[1])
