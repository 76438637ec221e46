#!/usr/bin/env python3
"""Writes editor/LogoOutlines.h: the wordmark's letters and the peak mark as SVG path data.

Units are design units with the origin at the logo's letter origin. The letters run from
x 5.77 to 354.23 and y 19.38 to 50.62: the badge (a rounded-square ring that holds the peak
mark, set apart by a wider gap), then V E Y R A N T in wide geometric capitals. The gap after the V (x 83.11 to 90.2) is
the strip the logo keeps free of glow. Every outer contour runs one way and every hole the other,
so the paths fill with the non-zero winding rule.

Run from the repository root:  python3 tools/logo/make_outlines.py
"""
import math
import os
import sys

TOP, BOTTOM = 19.38, 50.62
STROKE = 4.8
KAPPA = 0.5522847498


def fmt(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Contour:
    """A closed outline: straight corners and quarter-round corners (as cubic curves)."""

    def __init__(self):
        self.ops = []      # ("M"|"L", x, y) or ("C", x1, y1, x2, y2, x, y)
        self.points = []   # on-curve points, for the winding direction

    def move(self, x, y):
        self.ops.append(("M", x, y)); self.points.append((x, y)); return self

    def line(self, x, y):
        self.ops.append(("L", x, y)); self.points.append((x, y)); return self

    def quarter(self, corner, to):
        """A quarter circle from the current point to `to`, bulging towards `corner`."""
        fx, fy = self.points[-1]
        cx, cy = corner
        tx, ty = to
        c1 = (fx + (cx - fx) * KAPPA, fy + (cy - fy) * KAPPA)
        c2 = (tx + (cx - tx) * KAPPA, ty + (cy - ty) * KAPPA)
        self.ops.append(("C", c1[0], c1[1], c2[0], c2[1], tx, ty)); self.points.append(to)
        return self

    def area(self):
        p = self.points
        return 0.5 * sum(p[i][0] * p[(i + 1) % len(p)][1] - p[(i + 1) % len(p)][0] * p[i][1]
                         for i in range(len(p)))

    def reversed(self):
        """The same outline run the other way round."""
        out = Contour()
        segments = []  # (start, op) pairs
        start = None
        for op in self.ops:
            if op[0] == "M":
                start = (op[1], op[2])
                continue
            end = (op[-2], op[-1])
            segments.append((start, end, op))
            start = end
        out.move(*self.points[-1])
        for s, e, op in reversed(segments):
            if op[0] == "L":
                out.line(*s)
            else:
                out.ops.append(("C", op[3], op[4], op[1], op[2], s[0], s[1])); out.points.append(s)
        return out

    def svg(self):
        parts = []
        for op in self.ops:
            parts.append(op[0] + " " + " ".join(fmt(v) for v in op[1:]))
        return " ".join(parts) + " Z"


def polygon(points):
    c = Contour().move(*points[0])
    for p in points[1:]:
        c.line(*p)
    return c


def rounded_rect(x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    c = Contour().move(x0 + r, y0).line(x1 - r, y0)
    c.quarter((x1, y0), (x1, y0 + r)).line(x1, y1 - r)
    c.quarter((x1, y1), (x1 - r, y1)).line(x0 + r, y1)
    c.quarter((x0, y1), (x0, y1 - r)).line(x0, y0 + r)
    c.quarter((x0, y0), (x0 + r, y0))
    return c


def outer(c):
    """Outer contours run clockwise on the screen (positive area with y down)."""
    return c if c.area() > 0 else c.reversed()


def hole(c):
    return c if c.area() < 0 else c.reversed()


def slant(dx, dy, thickness):
    """Horizontal width of a stroke of `thickness` that runs dx across and dy down."""
    return thickness * math.hypot(dx, dy) / dy


# --- glyphs ----------------------------------------------------------------------------------

def badge(x0, x1):
    # A frame well under half the letters' stroke with nearly square corners (the letters round
    # theirs by 9), drawn at the peak mark's weight: an emblem holding the mark, not an O.
    r, frame = 2.6, 1.9
    return [outer(rounded_rect(x0, TOP, x1, BOTTOM, r)),
            hole(rounded_rect(x0 + frame, TOP + frame, x1 - frame, BOTTOM - frame, r - frame))]


def letter_v(x0, x1):
    cx = (x0 + x1) / 2
    foot = 6.0
    w = slant((x1 - x0) / 2 - foot / 2, BOTTOM - TOP, STROKE)
    # The inner sides meet where the two strokes' inner edges cross.
    left_dx = (cx - foot / 2) - x0
    t = ((cx) - (x0 + w)) / left_dx
    inner_y = TOP + t * (BOTTOM - TOP)
    return [outer(polygon([(x0, TOP), (x0 + w, TOP), (cx, inner_y), (x1 - w, TOP), (x1, TOP),
                           (cx + foot / 2, BOTTOM), (cx - foot / 2, BOTTOM)]))]


def letter_e(x0, x1):
    r, ri = 9.0, 9.0 - STROKE
    c = Contour().move(x1, TOP).line(x0 + r, TOP)
    c.quarter((x0, TOP), (x0, TOP + r)).line(x0, BOTTOM - r)
    c.quarter((x0, BOTTOM), (x0 + r, BOTTOM)).line(x1, BOTTOM).line(x1, BOTTOM - STROKE)
    c.line(x0 + STROKE + ri, BOTTOM - STROKE)
    c.quarter((x0 + STROKE, BOTTOM - STROKE), (x0 + STROKE, BOTTOM - STROKE - ri))
    c.line(x0 + STROKE, TOP + STROKE + ri)
    c.quarter((x0 + STROKE, TOP + STROKE), (x0 + STROKE + ri, TOP + STROKE)).line(x1, TOP + STROKE)
    mid = (TOP + BOTTOM) / 2
    bar = polygon([(x0 + 1.0, mid - STROKE / 2), (x1 - 3.0, mid - STROKE / 2),
                   (x1 - 3.0, mid + STROKE / 2), (x0 + 1.0, mid + STROKE / 2)])
    return [outer(c), outer(bar)]


def letter_y(x0, x1):
    cx = (x0 + x1) / 2
    join = TOP + 16.5
    w = slant(cx - x0, join - TOP, STROKE)
    left = polygon([(x0, TOP), (x0 + w, TOP), (cx + w / 2, join), (cx - w / 2, join)])
    right = polygon([(x1 - w, TOP), (x1, TOP), (cx + w / 2, join), (cx - w / 2, join)])
    stem = polygon([(cx - STROKE / 2, join - 4.0), (cx + STROKE / 2, join - 4.0),
                    (cx + STROKE / 2, BOTTOM), (cx - STROKE / 2, BOTTOM)])
    return [outer(left), outer(right), outer(stem)]


def letter_r(x0, x1):
    mid = TOP + 17.5
    bowl_right = x1 - 2.5
    rb = (mid - TOP) / 2
    stem = polygon([(x0, TOP), (x0 + STROKE, TOP), (x0 + STROKE, BOTTOM), (x0, BOTTOM)])
    bowl = Contour().move(x0, TOP).line(bowl_right - rb, TOP)
    bowl.quarter((bowl_right, TOP), (bowl_right, TOP + rb))
    bowl.quarter((bowl_right, mid), (bowl_right - rb, mid)).line(x0, mid)
    ri = rb - STROKE
    inner = Contour().move(x0 + STROKE, TOP + STROKE).line(bowl_right - rb, TOP + STROKE)
    inner.quarter((bowl_right - STROKE, TOP + STROKE), (bowl_right - STROKE, TOP + STROKE + ri))
    inner.quarter((bowl_right - STROKE, mid - STROKE), (bowl_right - rb, mid - STROKE))
    inner.line(x0 + STROKE, mid - STROKE)
    leg_top = x0 + 15.0
    w = slant(x1 - leg_top, BOTTOM - (mid - STROKE), STROKE)
    leg = polygon([(leg_top, mid - STROKE), (leg_top + w, mid - STROKE), (x1, BOTTOM), (x1 - w, BOTTOM)])
    return [outer(stem), outer(bowl), hole(inner), outer(leg)]


def letter_a(x0, x1):
    cx = (x0 + x1) / 2
    w = slant(cx - x0, BOTTOM - TOP, STROKE)
    left = polygon([(cx - w / 2, TOP), (cx + w / 2, TOP), (x0 + w, BOTTOM), (x0, BOTTOM)])
    right = polygon([(cx - w / 2, TOP), (cx + w / 2, TOP), (x1, BOTTOM), (x1 - w, BOTTOM)])
    bar_top = BOTTOM - 11.5
    frac = (bar_top + STROKE / 2 - TOP) / (BOTTOM - TOP)
    reach = (cx - x0 - w / 2) * frac  # how far the strokes' centre lines have spread there
    bar = polygon([(cx - reach, bar_top), (cx + reach, bar_top),
                   (cx + reach, bar_top + STROKE), (cx - reach, bar_top + STROKE)])
    return [outer(left), outer(right), outer(bar)]


def letter_n(x0, x1):
    w = slant(x1 - x0 - 2 * STROKE, BOTTOM - TOP, STROKE)
    left = polygon([(x0, TOP), (x0 + STROKE, TOP), (x0 + STROKE, BOTTOM), (x0, BOTTOM)])
    right = polygon([(x1 - STROKE, TOP), (x1, TOP), (x1, BOTTOM), (x1 - STROKE, BOTTOM)])
    diagonal = polygon([(x0, TOP), (x0 + w, TOP), (x1, BOTTOM), (x1 - w, BOTTOM)])
    return [outer(left), outer(right), outer(diagonal)]


def letter_t(x0, x1):
    cx = (x0 + x1) / 2
    bar = polygon([(x0, TOP), (x1, TOP), (x1, TOP + STROKE), (x0, TOP + STROKE)])
    stem = polygon([(cx - STROKE / 2, TOP), (cx + STROKE / 2, TOP),
                    (cx + STROKE / 2, BOTTOM), (cx - STROKE / 2, BOTTOM)])
    return [outer(bar), outer(stem)]


def letters():
    contours = badge(5.77, 42.67)
    contours += letter_v(54.5, 83.11)
    right_end, gap = 354.23, 90.2 - 83.11
    widths = [("E", 34.0), ("Y", 40.0), ("R", 36.0), ("A", 42.0), ("N", 38.0)]
    x = 90.2
    makers = {"E": letter_e, "Y": letter_y, "R": letter_r, "A": letter_a, "N": letter_n}
    for name, width in widths:
        contours += makers[name](x, x + width)
        x += width + gap
    contours += letter_t(x, right_end)
    return contours


def peak_mark():
    """A bell curve, a closed band 1.15 thick, fitted to x 15.1..33.34, y 27.79..37.85."""
    thickness, apex_x = 1.15, 24.22
    x0, x1, y0, y1 = 15.1, 33.34, 27.79, 37.85
    sigma, samples = 2.9, 72
    height = 1.0

    def centre(u):
        return -height * math.exp(-u * u / (2 * sigma * sigma))

    # Unit-free curve first (u across, v down), offset along its normal, then fitted to the box.
    us = [-1.0 + 2.0 * i / samples for i in range(samples + 1)]
    half_span, rise = (x1 - x0) / 2, (y1 - y0)
    pts = []
    for u in us:
        x = u * half_span
        y = centre(x) * (rise - thickness)
        pts.append((x, y))
    top, bottom = [], []
    for i, (x, y) in enumerate(pts):
        a = pts[max(i - 1, 0)]; b = pts[min(i + 1, len(pts) - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        n = math.hypot(dx, dy)
        nx, ny = dy / n, -dx / n          # points up (towards -y) for a curve running right
        top.append((x + nx * thickness / 2, y + ny * thickness / 2))
        bottom.append((x - nx * thickness / 2, y - ny * thickness / 2))
    band = top + list(reversed(bottom))
    bx0 = min(p[0] for p in band); bx1 = max(p[0] for p in band)
    by0 = min(p[1] for p in band); by1 = max(p[1] for p in band)
    fitted = [(x0 + (p[0] - bx0) * (x1 - x0) / (bx1 - bx0),
               y0 + (p[1] - by0) * (y1 - y0) / (by1 - by0)) for p in band]
    # Symmetric samples: the apex is the middle top sample, at the box's centre line.
    assert abs(fitted[samples // 2][0] - apex_x) < 1e-6
    return [outer(polygon(fitted))]


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "editor", "LogoOutlines.h")
    letters_svg = " ".join(c.svg() for c in letters())
    peak_svg = " ".join(c.svg() for c in peak_mark())

    def wrap(text, width=96):
        words, lines, line = text.split(" "), [], ""
        for w in words:
            if len(line) + len(w) + 1 > width:
                lines.append(line); line = ""
            line += w + " "
        lines.append(line)
        return "\n".join('    "' + l + '"' for l in lines if l)

    with open(target, "w") as out:
        out.write("// The logo's outlines as SVG path data, in design units with the origin at the letter\n"
                  "// origin. Generated by tools/logo/make_outlines.py; edit the tool, not this file.\n"
                  "#pragma once\n\nnamespace motion::outlines\n{\n")
        out.write("// The badge (a rounded-square ring) and V E Y R A N T, x 5.77..354.23, y 19.38..50.62.\n")
        out.write("inline constexpr const char* letters =\n" + wrap(letters_svg) + ";\n\n")
        out.write("// The bell-shaped peak mark inside the badge, x 15.1..33.34, y 27.79..37.85, apex at 24.22.\n")
        out.write("inline constexpr const char* peakMark =\n" + wrap(peak_svg) + ";\n")
        out.write("} // namespace motion::outlines\n")
    print("wrote", target)


if __name__ == "__main__":
    sys.exit(main())
