"""Shared pieces of the picture generators: the house palette, an SVG wrapper and a writer that leaves
unchanged files alone (so the build's timestamp check only rasterises what changed)."""
import json
import os

INK = "#3a2e4d"  # the outline of everything
RED, ORANGE, YELLOW, GREEN, BLUE, PURPLE, PINK = (
    "#ff4d4d", "#ff9f1c", "#ffd23f", "#3ecf5a", "#3a86ff", "#8e5cf7", "#ff6fb5")
WHITE, GLASS, TYRE, SKIN = "#ffffff", "#bfe9ff", "#4a4060", "#ffd9b3"
FONT = 'font-family="Comic Neue" font-weight="bold"'


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def svg(w, h, body, view=None, fit=None):
    """An SVG whose width and height are its content size; `view` (x, y, w, h) crops the drawing and
    `fit` (a preserveAspectRatio value) places a drawing of another shape inside that size."""
    vb = " ".join(fmt(v) for v in (view or (0, 0, w, h)))
    par = f' preserveAspectRatio="{fit}"' if fit else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{fmt(w)}" height="{fmt(h)}"{par} viewBox="{vb}">\n'
            f"{body}\n</svg>\n")


def write(root, rel, text):
    path = os.path.join(root, rel + ".svg")
    manifest = os.environ.get("GEN_MANIFEST")
    if manifest:  # the build removes generated files that no generator writes any more
        with open(manifest, "a", encoding="utf-8") as f:
            f.write(rel + ".svg\n")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".part", path)


def outlined(d, fill, width=3, extra=""):
    return (f'<path d="{d}" fill="{fill}" stroke="{INK}" stroke-width="{width}" '
            f'stroke-linejoin="round" stroke-linecap="round" {extra}/>')


def circle(cx, cy, r, fill, width=3, extra=""):
    return (f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{fill}" stroke="{INK}" '
            f'stroke-width="{width}" {extra}/>')


def rrect(x, y, w, h, r, fill, width=3, extra=""):
    return (f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(r)}" fill="{fill}" '
            f'stroke="{INK}" stroke-width="{width}" {extra}/>')


def text(x, y, size, s, fill=WHITE, anchor="middle", stroke=INK, sw=None):
    sw = sw if sw is not None else max(1.5, size / 8)
    return (f'<text x="{fmt(x)}" y="{fmt(y)}" font-size="{fmt(size)}" {FONT} text-anchor="{anchor}" '
            f'fill="{fill}" stroke="{stroke}" stroke-width="{fmt(sw)}" stroke-linejoin="round" '
            f'paint-order="stroke">{s}</text>')


def catalogue():
    """The built-in cars and drivers as the game reads them (src/tree/Resource/Config/CarConfig.json)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tree", "Resource", "Config", "CarConfig.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def asset_name(img):
    """A car's or driver's asset name: its picture's file name without the extension."""
    return img[:-4]
