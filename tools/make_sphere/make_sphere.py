#!/usr/bin/env python3
"""Writes a UV sphere as an ASC file in the text of Quorvane's ASC writer, or
as a binary STL, a binary PLY or an OBJ file.

The sphere of FACES triangles has two poles and RINGS latitude rings of
SEGMENTS vertices each (FACES = 2 x SEGMENTS x RINGS); every face runs
counter-clockwise seen from outside. The output depends on the arguments
only, so the frame benchmarks draw the same mesh on every machine.

    python3 tools/make_sphere/make_sphere.py 4000 sphere-4k.asc
    python3 tools/make_sphere/make_sphere.py --segments 200 --rings 160 sphere.asc
    python3 tools/make_sphere/make_sphere.py --format ply 16000000 sphere-16m.ply

Without --segments and --rings, FACES / 2 is split into rings x segments
with about 1.25 segments per ring (4000 gives 40 x 50, 64000 gives 160 x 200,
1,000,000 gives 625 x 800).

Every format holds the same sphere: the same single-precision coordinates
(no negative zeros) and, but for STL, the same vertices in the same order
and the same triangles. ASC writes each coordinate as Quorvane's ASC writer
does, truncated to at most six fraction digits; OBJ writes nine significant
digits, which give every coordinate back exactly; PLY is little-endian with
float coordinates and int indices; STL (little-endian) gives each triangle
its three corner positions and its unit normal. Counts go up to 16,777,216
vertices and faces; 16 million faces take about half a minute in STL and
less in the other formats.
"""
import argparse
import array
import math
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "make_samples"))
from make_samples import check_outwards  # noqa: E402

MAX_COUNT = 16_777_216
FORMATS = ("asc", "stl", "ply", "obj")
# Faces (or vertices) written at a time: the text of a few megabytes.
CHUNK = 65536


def split(faces):
    """Rings and segments with 2 x rings x segments = faces, segments about 1.25 x rings."""
    if faces < 6 or faces % 2 != 0:
        sys.exit(f"make_sphere: {faces} faces: need an even count of at least 6")
    half = faces // 2
    divisors = set()
    for d in range(1, math.isqrt(half) + 1):
        if half % d == 0:
            divisors.update((d, half // d))
    best = None
    # In increasing order, so that of two splits as good the one with fewer rings wins.
    for rings in sorted(divisors):
        if half // rings >= 3:
            score = abs(math.log((half // rings) / (1.25 * rings)))
            if best is None or score < best[0]:
                best = (score, rings, half // rings)
    if best is None:
        sys.exit(f"make_sphere: {faces} faces cannot be split into rings of 3 or more segments")
    return best[1], best[2]


def uv_sphere(rings, segments):
    """The points (x, y, z of each vertex, single precision) and the corners (three a face)."""
    points = array.array("f", (0.0, 1.0, 0.0))
    # The same angles and products for every ring as if each were computed
    # afresh; + 0.0 turns the negative zeros of phi = 0 into zeros.
    cosines = [math.cos(2 * math.pi * j / segments) for j in range(segments)]
    sines = [math.sin(2 * math.pi * j / segments) for j in range(segments)]
    for i in range(1, rings + 1):
        theta = math.pi * i / (rings + 1)
        sine, cosine = math.sin(theta), math.cos(theta)
        row = []
        for j in range(segments):
            row += (sine * cosines[j], cosine, -sine * sines[j] + 0.0)
        points.extend(row)
    points.extend((0.0, -1.0, 0.0))
    south = len(points) // 3 - 1

    corners = array.array("i")
    corners.extend(c for j in range(segments) for c in (0, 1 + j, 1 + (j + 1) % segments))
    for i in range(rings - 1):
        top, bottom = 1 + i * segments, 1 + (i + 1) * segments
        row = []
        for j in range(segments):
            after = (j + 1) % segments
            a, b, c, d = top + j, bottom + j, bottom + after, top + after
            row += (a, b, c, a, c, d)
        corners.extend(row)
    last = 1 + (rings - 1) * segments
    corners.extend(c for j in range(segments) for c in (south, last + (j + 1) % segments, last + j))
    return points, corners


def check_sphere(points, corners, segments):
    """Every face outwards: all of them for a small sphere, else the two polar caps and a middle band."""
    class Vertices:  # the points as check_outwards indexes them, without a list of them all
        def __getitem__(self, i):
            return tuple(points[3 * i:3 * i + 3])

    count = len(corners) // 3
    if count <= 65535:
        chosen = range(count)
    else:
        middle = max(0, (count // 2) // (2 * segments) * (2 * segments) - segments)
        chosen = [*range(segments), *range(middle, middle + 2 * segments), *range(count - segments, count)]
    faces = [tuple(corners[3 * k:3 * k + 3]) for k in chosen]
    check_outwards("sphere", Vertices(), faces, lambda p: (0.0, 0.0, 0.0))


def asc_number(value):
    """The blank-or-minus and digits that follow "X: ": truncated, 1 to 6 fraction digits.

    The exact value of the float times 10^6, in integers: six digits where it
    has more, else its own digits (at least one).
    """
    numerator, denominator = value.as_integer_ratio()
    sign = "-" if math.copysign(1.0, value) < 0 else " "
    scaled, rest = divmod(abs(numerator) * 1_000_000, denominator)
    whole, fraction = divmod(scaled, 1_000_000)
    digits = f"{fraction:06d}"
    if rest == 0:
        digits = digits.rstrip("0") or "0"
    return f"{sign}{whole}.{digits}"


def write_asc(out, points, corners):
    count, faces = len(points) // 3, len(corners) // 3
    out.write(("Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
               'Named Object: "Object01"\r\n'
               f"Tri-mesh, Vertices:  {count} Faces:  {faces} \r\n"
               "Vertex list: \r\n").encode("ascii"))
    known = {}  # y is the same along a ring

    def number(value):
        text = known.get(value)
        if text is None:
            if len(known) > 4096:
                known.clear()
            text = known[value] = asc_number(value)
        return text

    for start in range(0, count, CHUNK):
        lines = [f"Vertex  {i}:  X: {asc_number(points[3 * i])} Y: {number(points[3 * i + 1])} "
                 f"Z: {asc_number(points[3 * i + 2])}\r\n" for i in range(start, min(count, start + CHUNK))]
        out.write("".join(lines).encode("ascii"))
    out.write(b"Face list: \r\n")
    for start in range(0, faces, CHUNK):
        lines = [f"Face {j}:    A: {corners[3 * j]}  B:  {corners[3 * j + 1]} C: {corners[3 * j + 2]}  "
                 f"AB:1 BC:1 CA:1  \r\nMaterial:\"r0g0b255a255\"\r\n" for j in range(start, min(faces, start + CHUNK))]
        out.write("".join(lines).encode("ascii"))


def little_endian(values):
    if sys.byteorder != "little":
        values = array.array(values.typecode, values)
        values.byteswap()
    return values.tobytes()


def write_ply(out, points, corners, rings, segments):
    count, faces = len(points) // 3, len(corners) // 3
    out.write(("ply\nformat binary_little_endian 1.0\n"
               f"comment UV sphere of {rings} rings x {segments} segments\n"
               f"element vertex {count}\nproperty float x\nproperty float y\nproperty float z\n"
               f"element face {faces}\nproperty list uchar int vertex_indices\nend_header\n").encode("ascii"))
    out.write(little_endian(points))
    # Each face is the byte 3 and its three indices: 13 bytes, laid out a
    # chunk at a time by strided copies of the index bytes.
    for start in range(0, faces, CHUNK):
        block = little_endian(corners[3 * start:3 * min(faces, start + CHUNK)])
        n = len(block) // 12
        record = bytearray(13 * n)
        record[0::13] = b"\x03" * n
        for k in range(12):
            record[1 + k::13] = block[k::12]
        out.write(record)


def write_stl(out, points, corners):
    faces = len(corners) // 3
    # Not "solid": a binary file must not look like a text one.
    out.write(b"UV sphere, binary STL".ljust(80, b" ") + struct.pack("<I", faces))
    record = struct.Struct("<12fH")
    p = points.tolist()
    root = math.sqrt
    for start in range(0, faces, CHUNK):
        parts = []
        for k in range(start, min(faces, start + CHUNK)):
            a, b, c = 3 * corners[3 * k], 3 * corners[3 * k + 1], 3 * corners[3 * k + 2]
            ax, ay, az, bx, by, bz, cx, cy, cz = p[a], p[a + 1], p[a + 2], p[b], p[b + 1], p[b + 2], p[c], p[c + 1], p[c + 2]
            ux, uy, uz, wx, wy, wz = bx - ax, by - ay, bz - az, cx - ax, cy - ay, cz - az
            nx, ny, nz = uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx
            length = root(nx * nx + ny * ny + nz * nz) or 1.0
            parts.append(record.pack(nx / length, ny / length, nz / length, ax, ay, az, bx, by, bz, cx, cy, cz, 0))
        out.write(b"".join(parts))


def write_obj(out, points, corners, rings, segments):
    count, faces = len(points) // 3, len(corners) // 3
    out.write(f"# UV sphere of {rings} rings x {segments} segments: {count} vertices, {faces} faces\n".encode("ascii"))
    p = points.tolist()
    for start in range(0, count, CHUNK):
        lines = ["v %.9g %.9g %.9g\n" % (p[3 * i], p[3 * i + 1], p[3 * i + 2])
                 for i in range(start, min(count, start + CHUNK))]
        out.write("".join(lines).encode("ascii"))
    c = corners.tolist()
    for start in range(0, faces, CHUNK):
        lines = ["f %d %d %d\n" % (c[3 * j] + 1, c[3 * j + 1] + 1, c[3 * j + 2] + 1)
                 for j in range(start, min(faces, start + CHUNK))]
        out.write("".join(lines).encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("faces", type=int, nargs="?", help="number of triangles (even)")
    parser.add_argument("output", help="the file to write")
    parser.add_argument("--rings", type=int)
    parser.add_argument("--segments", type=int)
    parser.add_argument("--format", choices=FORMATS, default="asc",
                        help="asc (default), stl (binary), ply (binary) or obj")
    args = parser.parse_args()
    if args.rings is not None and args.segments is not None:
        rings, segments = args.rings, args.segments
        if rings < 1 or segments < 3:
            sys.exit("make_sphere: need at least 1 ring and 3 segments")
    elif args.faces is not None:
        rings, segments = split(args.faces)
    else:
        sys.exit("make_sphere: give FACES or both --rings and --segments")
    count, faces = rings * segments + 2, 2 * rings * segments
    if count > MAX_COUNT or faces > MAX_COUNT:
        sys.exit(f"make_sphere: {count} vertices, {faces} faces: counts stop at {MAX_COUNT}")
    points, corners = uv_sphere(rings, segments)
    check_sphere(points, corners, segments)
    with open(args.output, "wb") as out:
        if args.format == "asc":
            write_asc(out, points, corners)
        elif args.format == "ply":
            write_ply(out, points, corners, rings, segments)
        elif args.format == "stl":
            write_stl(out, points, corners)
        else:
            write_obj(out, points, corners, rings, segments)
    print(f"{args.output}: {count} vertices, {faces} faces ({rings} rings x {segments} segments)")


if __name__ == "__main__":
    main()
