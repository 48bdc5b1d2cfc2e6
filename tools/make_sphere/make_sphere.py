#!/usr/bin/env python3
"""Writes a UV sphere as an ASC file in the text of Quorvane's ASC writer,
or (--format) as binary STL, binary little-endian PLY or OBJ text.

The sphere of FACES triangles has two poles and RINGS latitude rings of
SEGMENTS vertices each (FACES = 2 x SEGMENTS x RINGS); every face runs
counter-clockwise seen from outside. The output depends on the arguments
only, so the frame benchmarks draw the same mesh on every machine.

    python3 tools/make_sphere/make_sphere.py 4000 sphere-4k.asc
    python3 tools/make_sphere/make_sphere.py --segments 200 --rings 160 sphere.asc
    python3 tools/make_sphere/make_sphere.py --format stl 1000000 sphere.stl

The STL, PLY and OBJ files hold the sphere's float32 coordinates as they
are (OBJ with 9 significant digits, which give the same float back), so all
four formats load as the same object.

Without --segments and --rings, FACES / 2 is split into rings x segments
with about 1.25 segments per ring (4000 gives 40 x 50, 64000 gives 160 x 200).
"""
import argparse
import math
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "make_samples"))
from make_samples import as_float32, check_outwards, text_asc  # noqa: E402


def split(faces):
    """Rings and segments with 2 x rings x segments = faces, segments about 1.25 x rings."""
    if faces < 6 or faces % 2 != 0:
        sys.exit(f"make_sphere: {faces} faces: need an even count of at least 6")
    half = faces // 2
    best = None
    for rings in range(1, half + 1):
        if half % rings == 0 and half // rings >= 3:
            score = abs(math.log((half // rings) / (1.25 * rings)))
            if best is None or score < best[0]:
                best = (score, rings, half // rings)
    if best is None:
        sys.exit(f"make_sphere: {faces} faces cannot be split into rings of 3 or more segments")
    return best[1], best[2]


def uv_sphere(rings, segments):
    vertices = [(0.0, 1.0, 0.0)]
    for i in range(1, rings + 1):
        theta = math.pi * i / (rings + 1)
        for j in range(segments):
            phi = 2 * math.pi * j / segments
            vertices.append((math.sin(theta) * math.cos(phi), math.cos(theta), -math.sin(theta) * math.sin(phi)))
    vertices.append((0.0, -1.0, 0.0))
    south = len(vertices) - 1

    def ring(i, j):
        return 1 + i * segments + j % segments

    faces = []
    for j in range(segments):
        faces.append((0, ring(0, j), ring(0, j + 1)))
    for i in range(rings - 1):
        for j in range(segments):
            a, b, c, d = ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1)
            faces += [(a, b, c), (a, c, d)]
    for j in range(segments):
        faces.append((south, ring(rings - 1, j + 1), ring(rings - 1, j)))
    return vertices, faces


def binary_stl(vertices, faces):
    out = [b" " * 80, struct.pack("<I", len(faces))]
    for f in faces:
        out.append(struct.pack("<12fH", 0.0, 0.0, 0.0, *vertices[f[0]], *vertices[f[1]], *vertices[f[2]], 0))
    return b"".join(out)


def binary_ply(vertices, faces):
    head = (f"ply\nformat binary_little_endian 1.0\nelement vertex {len(vertices)}\n"
            "property float x\nproperty float y\nproperty float z\n"
            f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n")
    out = [head.encode("ascii")]
    out += [struct.pack("<3f", *v) for v in vertices]
    out += [struct.pack("<B3i", 3, *f) for f in faces]
    return b"".join(out)


def text_obj(vertices, faces):
    lines = ["# UV sphere"]
    lines += ["v %.9g %.9g %.9g" % v for v in vertices]
    lines += [f"f {a + 1} {b + 1} {c + 1}" for a, b, c in faces]
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("faces", type=int, nargs="?", help="number of triangles (even)")
    parser.add_argument("output", help="the file to write")
    parser.add_argument("--format", choices=["asc", "stl", "ply", "obj"], default="asc")
    parser.add_argument("--rings", type=int)
    parser.add_argument("--segments", type=int)
    args = parser.parse_args()
    if args.rings is not None and args.segments is not None:
        rings, segments = args.rings, args.segments
        if rings < 1 or segments < 3:
            sys.exit("make_sphere: need at least 1 ring and 3 segments")
    elif args.faces is not None:
        rings, segments = split(args.faces)
    else:
        sys.exit("make_sphere: give FACES or both --rings and --segments")
    vertices, faces = uv_sphere(rings, segments)
    if len(vertices) > 16777216 or len(faces) > 16777216:
        sys.exit(f"make_sphere: {len(vertices)} vertices, {len(faces)} faces: counts stop at 16777216")
    # + 0.0: no negative zeros in the text.
    vertices = [tuple(as_float32(c) + 0.0 for c in p) for p in vertices]
    check_outwards("sphere", vertices, faces, lambda p: (0.0, 0.0, 0.0))
    writers = {"asc": text_asc, "stl": binary_stl, "ply": binary_ply, "obj": text_obj}
    Path(args.output).write_bytes(writers[args.format](vertices, faces))
    print(f"{args.output}: {len(vertices)} vertices, {len(faces)} faces ({rings} rings x {segments} segments)")


if __name__ == "__main__":
    main()
