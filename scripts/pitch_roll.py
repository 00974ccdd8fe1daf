#!/usr/bin/env python3
"""Draws the full line's pitch and roll as an SVG picture.

An object's up axis u in the ground's axes (east, north, up), leaning by a
positive pitch p toward north (+y) and a positive roll r toward east (+x):
u = (cos p sin r, sin p, cos p cos r). The roll is the angle from up to u's
shadow on the east-up plane, the pitch the angle from that shadow up to u.
The manual shows the picture beside the lines' rules (docs/pitch-roll.svg).

    scripts/pitch_roll.py OUTPUT.svg
"""

import math
import sys

PITCH, ROLL = 30.0, 40.0  # degrees, as drawn
WIDTH, HEIGHT = 640, 540
ORIGIN = (290.0, 330.0)  # where the axes meet, in picture pixels
UNIT = 210.0  # picture pixels a unit length
# Where a unit step along east, north and up goes in the picture (y down):
# the ground seen from above, south and a little east of the axes.
EAST, NORTH, UP = (0.95, 0.18), (-0.42, -0.40), (0.0, -1.0)

AXIS_COLOUR, U_COLOUR, ANGLE_COLOUR = "#333333", "#c0392b", "#1f6fb2"


def at(e, n, u):
    """The picture point of ground point (east, north, up)."""
    return (ORIGIN[0] + UNIT * (e * EAST[0] + n * NORTH[0] + u * UP[0]),
            ORIGIN[1] + UNIT * (e * EAST[1] + n * NORTH[1] + u * UP[1]))


def fmt(p):
    return f"{p[0]:.1f},{p[1]:.1f}"


def line(a, b, colour, width=2.0, dash=None, arrow=None):
    extra = f' stroke-dasharray="{dash}"' if dash else ""
    if arrow:
        extra += f' marker-end="url(#{arrow})"'
    return (f'<line x1="{a[0]:.1f}" y1="{a[1]:.1f}" x2="{b[0]:.1f}" y2="{b[1]:.1f}" '
            f'stroke="{colour}" stroke-width="{width}"{extra}/>')


def polyline(points, colour, width=1.6):
    return (f'<polyline points="{" ".join(fmt(p) for p in points)}" fill="none" '
            f'stroke="{colour}" stroke-width="{width}"/>')


def text(p, words, colour="#222222", size=15, anchor="start", style=""):
    return (f'<text x="{p[0]:.1f}" y="{p[1]:.1f}" font-family="DejaVu Sans, Verdana, sans-serif" '
            f'font-size="{size}" fill="{colour}" text-anchor="{anchor}"{style}>{words}</text>')


def marker(name, colour):
    return (f'<marker id="{name}" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="8" markerHeight="8" '
            f'orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="{colour}"/></marker>')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    p, r = math.radians(PITCH), math.radians(ROLL)
    u = (math.cos(p) * math.sin(r), math.sin(p), math.cos(p) * math.cos(r))
    shadow = (u[0], 0.0, u[2])  # u on the east-up plane

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}">',
           f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
           "<defs>" + marker("axis", AXIS_COLOUR) + marker("u", U_COLOUR) + "</defs>"]
    # The ground: the east-north plane, a grid of half units.
    ground = [at(-0.3, -0.3, 0), at(1.1, -0.3, 0), at(1.1, 1.1, 0), at(-0.3, 1.1, 0)]
    out.append(f'<polygon points="{" ".join(fmt(q) for q in ground)}" fill="#eef3e6" stroke="#c8d4b8"/>')
    for k in (0.5, 1.0):
        out.append(line(at(k, -0.3, 0), at(k, 1.1, 0), "#c8d4b8", 1.0))
        out.append(line(at(-0.3, k, 0), at(1.1, k, 0), "#c8d4b8", 1.0))
    # The axes.
    for end, words, shift in (((1.25, 0, 0), "east, +x", (-20, 24)), ((0, 1.3, 0), "north, +y", (-30, -10)),
                              ((0, 0, 1.25), "up, +z", (10, 6))):
        tip = at(*end)
        out.append(line(at(0, 0, 0), tip, AXIS_COLOUR, 2.0, arrow="axis"))
        out.append(text((tip[0] + shift[0], tip[1] + shift[1]), words))
    # u's shadow on the east-up plane, and the step from it to u along north.
    out.append(line(at(0, 0, 0), at(*shadow), ANGLE_COLOUR, 1.6, dash="6,4"))
    out.append(line(at(*shadow), at(*u), ANGLE_COLOUR, 1.2, dash="2,3"))
    # The roll: from up to the shadow, in the east-up plane.
    steps = 24
    roll_arc = [at(0.32 * math.sin(r * i / steps), 0, 0.32 * math.cos(r * i / steps)) for i in range(steps + 1)]
    out.append(polyline(roll_arc, ANGLE_COLOUR))
    mid = at(0.38 * math.sin(r / 2), 0, 0.38 * math.cos(r / 2))
    out.append(text((mid[0] - 10, mid[1] - 6), "r", ANGLE_COLOUR, 17, style=' font-style="italic"'))
    # The pitch: from the shadow's direction up to u, toward north.
    pitch_arc = [at(0.62 * math.cos(p * i / steps) * math.sin(r), 0.62 * math.sin(p * i / steps),
                    0.62 * math.cos(p * i / steps) * math.cos(r)) for i in range(steps + 1)]
    out.append(polyline(pitch_arc, ANGLE_COLOUR))
    mid = at(0.68 * math.cos(p / 2) * math.sin(r), 0.68 * math.sin(p / 2), 0.68 * math.cos(p / 2) * math.cos(r))
    out.append(text((mid[0] + 4, mid[1] - 2), "p", ANGLE_COLOUR, 17, style=' font-style="italic"'))
    # u itself.
    tip = at(*u)
    out.append(line(at(0, 0, 0), tip, U_COLOUR, 3.0, arrow="u"))
    out.append(text((tip[0] + 10, tip[1] - 8), "u, the object's up axis", U_COLOUR, 15))
    # The rules.
    rules = [
        "u = (cos p · sin r,  sin p,  cos p · cos r)",
        "pitch p = asin(u_y): positive tips the top toward +y (north)",
        "roll r = atan2(u_x, u_z): positive tips it toward +x (east)",
        "the lean from upright: arccos(cos p · cos r)",
        f"drawn: p = {PITCH:g}°, r = {ROLL:g}°",
    ]
    for i, words in enumerate(rules):
        out.append(text((20, 432 + 21 * i), words, size=15 if i < 4 else 13))
    out.append("</svg>")
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
