#!/usr/bin/env python3
"""Renders data/quorvane.svg into src/generated/PlatformIcon.cpp, the window icon.

Only what the icon uses is understood: rect (with rx), polygon, polyline,
line and circle; fill, stroke, stroke-width, stroke-dasharray and opacity.
Strokes have round joins and caps. Each pixel is the mean of 4 x 4 samples.

    python3 tools/make_icon/make_icon.py data/quorvane.svg src/generated/PlatformIcon.cpp
"""
import math
import sys
import xml.etree.ElementTree as ET

SIZE = 64
SAMPLES = 4


def colour(text):
    text = text.strip().lstrip('#')
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def points(text):
    values = [float(v) for v in text.replace(',', ' ').split()]
    return list(zip(values[0::2], values[1::2]))


def inside_polygon(x, y, poly):
    hit = False
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def segment_distance(x, y, a, b):
    (x0, y0), (x1, y1) = a, b
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)), t * math.sqrt(length2)


def shapes(root):
    for e in root.iter():
        tag = e.tag.split('}')[-1]
        a = e.attrib
        fill = a.get('fill', '#000000' if tag != 'line' else 'none')
        stroke = a.get('stroke', 'none')
        width = float(a.get('stroke-width', '1'))
        opacity = float(a.get('opacity', '1'))
        dashes = [float(v) for v in a.get('stroke-dasharray', '').replace(',', ' ').split()]
        if tag == 'rect':
            x, y, w, h = (float(a[k]) for k in ('x', 'y', 'width', 'height'))
            r = float(a.get('rx', '0'))

            def test(px, py, x=x, y=y, w=w, h=h, r=r):
                cx = min(max(px, x + r), x + w - r)
                cy = min(max(py, y + r), y + h - r)
                return x <= px <= x + w and y <= py <= y + h and math.hypot(px - cx, py - cy) <= r
            yield test, fill, opacity
        elif tag == 'circle':
            cx, cy, r = float(a['cx']), float(a['cy']), float(a['r'])
            yield (lambda px, py, cx=cx, cy=cy, r=r: math.hypot(px - cx, py - cy) <= r), fill, opacity
        elif tag in ('polygon', 'polyline', 'line'):
            if tag == 'line':
                poly = [(float(a['x1']), float(a['y1'])), (float(a['x2']), float(a['y2']))]
            else:
                poly = points(a['points'])
            if tag == 'polygon' and fill != 'none':
                yield (lambda px, py, poly=poly: inside_polygon(px, py, poly)), fill, opacity
            if stroke != 'none':
                segments = list(zip(poly, poly[1:] + (poly[:1] if tag == 'polygon' else [])))

                def test(px, py, segments=segments, width=width, dashes=dashes):
                    along = 0.0
                    for s in segments:
                        d, t = segment_distance(px, py, *s)
                        if d <= width / 2:
                            if not dashes:
                                return True
                            if (along + t) % sum(dashes) < dashes[0]:
                                return True
                        along += math.dist(*s)
                    return False
                yield test, stroke, opacity


def render(path):
    root = ET.parse(path).getroot()
    box = [float(v) for v in root.attrib['viewBox'].split()]
    scale = box[2] / SIZE
    layers = [(test, colour(paint), opacity) for test, paint, opacity in shapes(root) if paint != 'none']
    pixels = []
    for py in range(SIZE):
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = box[0] + (px + (sx + 0.5) / SAMPLES) * scale
                    y = box[1] + (py + (sy + 0.5) / SAMPLES) * scale
                    cr = cg = cb = ca = 0.0
                    for test, (lr, lg, lb), opacity in layers:
                        if test(x, y):
                            cr, cg, cb = (cr * (1 - opacity) + lr * opacity, cg * (1 - opacity) + lg * opacity,
                                          cb * (1 - opacity) + lb * opacity)
                            ca = ca + (1 - ca) * opacity
                    r, g, b, a = r + cr * ca, g + cg * ca, b + cb * ca, a + ca
            n = SAMPLES * SAMPLES
            alpha = a / n
            def channel(v):
                return 0 if alpha == 0 else min(255, round(v / n / alpha * 255))
            pixels.append((round(alpha * 255) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b))
    return pixels


def main():
    source, target = sys.argv[1], sys.argv[2]
    pixels = render(source)
    lines = ['// The window icon: data/quorvane.svg at %d x %d pixels of 0xAARRGGBB, row' % (SIZE, SIZE),
             '// after row from the top. Generated by tools/make_icon/make_icon.py; do not edit.',
             '#include "generated/PlatformIcon.h"', '', 'namespace quorvane {', '',
             'const uint32_t WindowIconPixels[WindowIconSize * WindowIconSize] = {']
    for row in range(0, len(pixels), 8):
        lines.append('    ' + ' '.join('0x%08X,' % p for p in pixels[row:row + 8]))
    lines += ['};', '', '}  // namespace quorvane', '']
    with open(target, 'w') as out:
        out.write('\n'.join(lines))


if __name__ == '__main__':
    main()
