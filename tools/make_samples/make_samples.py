#!/usr/bin/env python3
"""Writes the sample objects in samples/: a torus, a cube and an icosphere.

The 3DS files use the chunk layout of Quorvane's own 3DS writer (main 0x4D4D,
editor 0x3D3D, one named object 0x4000 with an empty name, triangle mesh
0x4100, point array 0x4110, face array 0x4120 with flags 0: 41 + 12 V + 8 F
bytes); the ASC files use the text of its ASC writer. Every face runs
counter-clockwise seen from outside, so (b - a) x (c - b) points outwards.

Run once from the repository root; the output is checked in:
    python3 tools/make_samples/make_samples.py
"""
import math
import struct
import sys
from fractions import Fraction
from pathlib import Path


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def torus(major=24, minor=12, big=1.0, small=0.4):
    vertices = []
    for i in range(major):
        u = 2 * math.pi * i / major
        for j in range(minor):
            v = 2 * math.pi * j / minor
            ring = big + small * math.cos(v)
            vertices.append((ring * math.cos(u), ring * math.sin(u), small * math.sin(v)))
    faces = []
    for i in range(major):
        for j in range(minor):
            a = i * minor + j
            b = ((i + 1) % major) * minor + j
            c = ((i + 1) % major) * minor + (j + 1) % minor
            d = i * minor + (j + 1) % minor
            faces += [(a, b, c), (a, c, d)]
    # Outwards means away from the tube's centre circle.
    def centre(p):
        angle = math.atan2(p[1], p[0])
        return (big * math.cos(angle), big * math.sin(angle), 0.0)
    return vertices, faces, centre


def cube():
    vertices = [(x, y, z) for x in (-1.0, 1.0) for y in (-1.0, 1.0) for z in (-1.0, 1.0)]
    index = {v: k for k, v in enumerate(vertices)}
    faces = []
    for axis in range(3):
        for side in (-1.0, 1.0):
            corners = []
            for s, t in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = side
                p[(axis + 1) % 3] = float(s)
                p[(axis + 2) % 3] = float(t)
                corners.append(index[tuple(p)])
            if side < 0:
                corners.reverse()
            a, b, c, d = corners
            faces += [(a, b, c), (a, c, d)]
    return vertices, faces, lambda p: (0.0, 0.0, 0.0)


def icosphere(levels=2):
    t = (1 + math.sqrt(5)) / 2
    vertices = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
                (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    vertices = [tuple(c / math.sqrt(1 + t * t) for c in v) for v in vertices]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
             (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
             (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(levels):
        middle = {}

        def midpoint(i, j):
            key = (min(i, j), max(i, j))
            if key not in middle:
                p = [(a + b) / 2 for a, b in zip(vertices[i], vertices[j])]
                length = math.sqrt(sum(c * c for c in p))
                vertices.append(tuple(c / length for c in p))
                middle[key] = len(vertices) - 1
            return middle[key]

        finer = []
        for a, b, c in faces:
            ab, bc, ca = midpoint(a, b), midpoint(b, c), midpoint(c, a)
            finer += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = finer
    return vertices, faces, lambda p: (0.0, 0.0, 0.0)


def check_outwards(name, vertices, faces, centre):
    for a, b, c in faces:
        pa, pb, pc = vertices[a], vertices[b], vertices[c]
        e1 = [pb[k] - pa[k] for k in range(3)]
        e2 = [pc[k] - pb[k] for k in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        mid = [(pa[k] + pb[k] + pc[k]) / 3 for k in range(3)]
        out = [mid[k] - centre(mid)[k] for k in range(3)]
        if sum(n[k] * out[k] for k in range(3)) <= 0:
            sys.exit(f"{name}: face {(a, b, c)} faces inwards")


def image_3ds(vertices, faces):
    v, f = len(vertices), len(faces)
    total = 41 + 12 * v + 8 * f
    out = bytearray()
    out += struct.pack("<HI", 0x4D4D, total)
    out += struct.pack("<HI", 0x3D3D, total - 6)
    out += struct.pack("<HI", 0x4000, total - 12)
    out += b"\0"
    out += struct.pack("<HI", 0x4100, total - 19)
    out += struct.pack("<HIH", 0x4110, 8 + 12 * v, v)
    for p in vertices:
        out += struct.pack("<fff", *p)
    out += struct.pack("<HIH", 0x4120, 8 + 8 * f, f)
    for a, b, c in faces:
        out += struct.pack("<HHHH", a, b, c, 0)
    assert len(out) == total
    return bytes(out)


def coordinate(value):
    """The blank-or-minus and digits that follow "X: ": truncated, 1 to 6 fraction digits."""
    x = as_float32(value)
    negative = math.copysign(1.0, x) < 0
    rest = abs(Fraction(x))  # exact, like the extended-precision arithmetic
    whole = int(rest)
    rest -= whole
    digits = ""
    while True:
        rest *= 10
        digit = int(rest)
        digits += str(digit)
        rest -= digit
        if rest == 0 or len(digits) == 6:
            break
    return ("-" if negative else " ") + f"{whole}.{digits}"


def text_asc(vertices, faces):
    lines = ["Ambient light color: Red=0.3 Green=0.3 Blue=0.3",
             'Named Object: "Object01"',
             f"Tri-mesh, Vertices:  {len(vertices)} Faces:  {len(faces)} ",
             "Vertex list: "]
    for i, (x, y, z) in enumerate(vertices):
        lines.append(f"Vertex  {i}:  X: {coordinate(x)} Y: {coordinate(y)} Z: {coordinate(z)}")
    lines.append("Face list: ")
    for j, (a, b, c) in enumerate(faces):
        lines.append(f"Face {j}:    A: {a}  B:  {b} C: {c}  AB:1 BC:1 CA:1  ")
        lines.append('Material:"r0g0b255a255"')
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def main():
    root = Path(__file__).resolve().parents[2] / "samples"
    root.mkdir(exist_ok=True)
    objects = {"torus": (torus(), ["3ds"]), "cube": (cube(), ["3ds", "asc"]),
               "icosphere": (icosphere(), ["3ds", "asc"])}
    for name, ((vertices, faces, centre), kinds) in objects.items():
        vertices = [tuple(as_float32(c) for c in p) for p in vertices]
        check_outwards(name, vertices, faces, centre)
        for kind in kinds:
            data = image_3ds(vertices, faces) if kind == "3ds" else text_asc(vertices, faces)
            assert len(data) < 100_000
            (root / f"{name}.{kind}").write_bytes(data)
            print(f"samples/{name}.{kind}: {len(vertices)} vertices, {len(faces)} faces, {len(data)} bytes")


if __name__ == "__main__":
    main()
