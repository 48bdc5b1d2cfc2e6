#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzers: tests/corpus/3ds/ and
tests/corpus/asc/ for our own file readers, tests/corpus/mesh/ for small
OBJ, STL, PLY and OFF files of the formats read through assimp,
tests/corpus/session/ for whole
sessions of keys and mouse gestures. Each file is named for what it is: the well-formed layouts
the readers must take apart (several objects, chunks to pass over, lights and
cameras, keyframes, line ends) and the broken ones they must survive (cuts,
bad lengths, counts that do not fit, indices out of range). The samples are
copied beside them.

The corpus test (tests/mesh/CorpusTest.cpp) loads every file of the folders;
fixed fuzzer findings are added to the same folders by hand, named for the
fault, and are not touched by this script.

Run from the repository root; the output is checked in:
    python3 tools/make_corpus/make_corpus.py
"""
import shutil
import struct
from pathlib import Path


# --- 3DS chunks --------------------------------------------------------------

def chunk(ident, body=b""):
    return struct.pack("<HI", ident, 6 + len(body)) + body


def point_array(points, count=None):
    body = struct.pack("<H", len(points) if count is None else count)
    for p in points:
        body += struct.pack("<fff", *p)
    return chunk(0x4110, body)


def face_array(faces, sub_chunks=b"", count=None):
    body = struct.pack("<H", len(faces) if count is None else count)
    flags = 0x1234
    for f in faces:
        body += struct.pack("<HHHH", f[0], f[1], f[2], flags)  # any flags are ignored
        flags = (flags * 7 + 1) & 0xFFFF
    return chunk(0x4120, body + sub_chunks)


def named(name, body):
    return chunk(0x4000, name + b"\0" + body)


def mesh_object(name, points, faces):
    return named(name, chunk(0x4100, point_array(points) + face_array(faces)))


def file3ds(editor_body, behind_editor=b""):
    return chunk(0x4D4D, chunk(0x3D3D, editor_body) + behind_editor)


def filler(ident, size):
    return chunk(ident, b"\x41" * size)


def set_u32(data, offset, value):
    data = bytearray(data)
    data[offset:offset + 4] = struct.pack("<I", value & 0xFFFFFFFF)
    return bytes(data)


CUBE_V = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
CUBE_F = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
          (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]
TETRA_V = [(-1, -1, 1), (1, -1, 1), (0, 1, 0), (0, -1, -1)]
TETRA_F = [(0, 1, 2), (2, 3, 0), (2, 1, 3), (1, 0, 3)]


def rich_object(name, points, faces):
    """A mesh with point flags, mapping coordinates and local axes between its
    arrays, material and smoothing groups behind its faces, a colour last."""
    groups = chunk(0x4130, b"m\0\x01\0\0\0") + filler(0x4150, 4 * len(faces))
    return named(name, chunk(0x4100, point_array(points) + filler(0x4111, 2 * len(points) + 2)
                             + filler(0x4140, 8 * len(points) + 2) + filler(0x4160, 48)
                             + face_array(faces, groups) + filler(0x4165, 1)))


def keyframes():
    return chunk(0xB000, filler(0xB00A, 12) + chunk(0xB002, filler(0xB010, 20) + filler(0xB020, 32)))


def corpus_3ds():
    cube = mesh_object(b"cube", CUBE_V, CUBE_F)
    tetra = mesh_object(b"tetra", TETRA_V, TETRA_F)
    material = chunk(0xAFFF, chunk(0xA000, b"m\0") + filler(0xA010, 9))
    light = named(b"light", chunk(0x4600, b"\0" * 12 + filler(0x4610, 12)))
    camera = named(b"camera", chunk(0x4700, b"\0" * 32))
    deep = filler(0x1234, 1)
    for level in range(300):
        deep = chunk(0x4100 + (level & 0x3F), deep)

    # A pair whose second object has a mapping chunk between its arrays, so
    # that broken lengths can be set at known offsets.
    tetra_mapped = named(b"t", chunk(0x4100, point_array(TETRA_V) + filler(0x4140, 10) + face_array(TETRA_F)))
    good = file3ds(cube + tetra_mapped)
    first_points = 12 + 6 + 5 + 6
    second = 12 + len(cube)
    second_points = second + 6 + 2 + 6

    wild = [(0, 1, 4), (0, 1, 2), (0xFFFF, 0, 1), (3, 3, 3), (1, 9, 0)]
    return {
        "one-object.3ds": file3ds(cube),
        "two-objects.3ds": file3ds(cube + tetra),
        "chunks-passed-over.3ds": file3ds(filler(0x3D3E, 4) + material + filler(0x0100, 4)
                                          + rich_object(b"cube", CUBE_V, CUBE_F)
                                          + rich_object(b"tetra", TETRA_V, TETRA_F), keyframes()),
        "keyframes.3ds": file3ds(cube, keyframes()),
        "materials-first.3ds": file3ds(material + material + tetra),
        "empty-arrays.3ds": file3ds(named(b"none", chunk(0x4100, point_array([]) + face_array([]))) + tetra),
        "light-before-mesh.3ds": file3ds(light + camera + cube),
        "light-only.3ds": file3ds(light),
        "mesh-without-faces.3ds": file3ds(named(b"cloud", chunk(0x4100, point_array(TETRA_V))) + cube),
        "unterminated-name.3ds": file3ds(chunk(0x4000, b"abc") + cube),
        "unterminated-name-last.3ds": file3ds(cube + chunk(0x4000, b"abc")),
        "deep-nesting.3ds": file3ds(deep + cube + named(b"deep", deep)),
        "no-editor.3ds": chunk(0x4D4D, filler(0x0002, 4) + cube),
        "no-object.3ds": file3ds(material),
        "main-header-only.3ds": chunk(0x4D4D),
        "five-bytes.3ds": b"\x4D\x4D\x05\0\0",
        "other-identifier.3ds": chunk(0x4D4C, good[6:]),
        "byte-behind-main-chunk.3ds": good + b"\0",
        "main-length-too-large.3ds": set_u32(good, 2, len(good) + 1),
        "editor-length-zero.3ds": set_u32(good, 8, 0),
        "point-array-length-five.3ds": set_u32(good, first_points + 2, 5),
        "second-object-past-end.3ds": set_u32(good, second + 2, len(good) - second + 1),
        "second-points-length-max.3ds": set_u32(good, second_points + 2, 0xFFFFFFFF),
        "point-array-past-its-mesh.3ds": set_u32(good, first_points + 2, len(cube)),
        "point-count-too-large.3ds": file3ds(cube + named(b"t", chunk(0x4100, point_array(TETRA_V, 5)
                                                                       + face_array(TETRA_F)))),
        "face-count-too-large.3ds": file3ds(cube + named(b"t", chunk(0x4100, point_array(TETRA_V)
                                                                      + face_array(TETRA_F, count=5)))),
        "array-head-cut.3ds": file3ds(named(b"t", chunk(0x4100, chunk(0x4110, b"\x01")))),
        "indices-out-of-range.3ds": file3ds(cube + mesh_object(b"t", TETRA_V, wild)),
        "denormal-nan-and-minus-zero.3ds": file3ds(mesh_object(
            b"odd", [(-0.0, float("nan"), 1e-45), (float("inf"), -float("inf"), 3.4e38), (0, 1, 0)],
            [(0, 1, 2), (2, 1, 0)])),
        "degenerate-faces.3ds": file3ds(mesh_object(b"flat", [(0, 0, 0), (0, 0, 0), (1, 1, 1)],
                                                    [(0, 0, 0), (0, 1, 2), (2, 2, 1)])),
    }


# --- ASC text ----------------------------------------------------------------

def tetrahedron(eol, after_face="", after_z=""):
    t = ("Ambient light color: Red=0.3 Green=0.3 Blue=0.3" + eol + 'Named Object: "Object01"' + eol
         + "Tri-mesh, Vertices:  4 Faces:  4 " + eol + "Vertex list: " + eol)
    coords = [("-1.0", "-1.0", " 1.0"), (" 1.0", "-1.0", " 1.0"), (" 0.0", " 1.0", " 0.0"), (" 0.0", "-1.0", "-1.0")]
    for i, (x, y, z) in enumerate(coords):
        t += f"Vertex  {i}:  X: {x} Y: {y} Z: {z}{after_z}{eol}"
    t += "Face list: " + eol
    for j, (a, b, c) in enumerate(TETRA_F):
        t += f"Face {j}:    A: {a}  B:  {b} C: {c}  AB:1 BC:1 CA:1  {eol}" + 'Material:"r0g0b255a255"' + eol + after_face
    return t


TRIANGLE_HEAD = ("Tri-mesh, Vertices: 3 Faces: 4\nVertex list:\nVertex 0: X: 0 Y: 0 Z: 0\n"
                 "Vertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\nFace list:\n")


def corpus_asc():
    second = ('Named Object: "Object02"\r\nTri-mesh, Vertices:  1 Faces:  1\r\nVertex list:\r\n'
              "Vertex 0:  X: 9.0 Y: 9.0 Z: 9.0\r\nFace list:\r\nFace 0:    A:0 B:0 C:0\r\n")
    numbers = "Tri-mesh, Vertices: 13 Faces: 2\nVertex list:\n"
    for i in range(13):
        numbers += f"Vertex {i}: X:.25 Y: +2 Z: 2e3\n"
    numbers += "Face list:\nFace 0: A:10 B:11 C:12 AB:1 BC:1 CA:1\nFace 1: A: 12 B: 10 C: 11 AB:1 BC:1 CA:1\n"
    crlf = tetrahedron("\r\n")
    texts = {
        "crlf.asc": crlf,
        "lf.asc": tetrahedron("\n"),
        "cr-only.asc": tetrahedron("\r"),
        "smoothing-lines.asc": tetrahedron("\r\n", "Smoothing:  1 \r\n"),
        "mapped-vertices.asc": tetrahedron("\n", "Smoothing:  1 \n", "     U: 0.25 V: 1.5"),
        "two-meshes.asc": crlf + second,
        "numbers-as-written.asc": numbers,
        "long-digit-runs.asc": ("Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X: " + "9" * 60
                                + " Y: -" + "1" * 50 + ".12345678901 Z: 340282357000000000000000000000000000000\n"
                                "Vertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\n"
                                "Face list:\nFace 0: A: 0000000000 B: 1 C: 2\n"),
        "binary.asc": "\x4D\x00\xFF\x12Vertices\x01",
        "no-face-count.asc": "Tri-mesh, Vertices: 3 Faces:",
        "vertex-count-over-16-bits.asc": "Vertices: 65536 Faces: 1\n",
        "face-count-huge.asc": "Vertices: 3 Faces: 99999999999999999999999\n",
        "vertex-list-missing.asc": "Tri-mesh, Vertices: 3 Faces: 1\n",
        "fewer-vertices-than-counted.asc": ("Tri-mesh, Vertices: 5 Faces: 1\nVertex list:\nVertex 0: X: 1 Y: 2 Z: 3\n"
                                            "Face list:\nFace 0: A: 0 B: 0 C: 0\n"),
        "faces-out-of-range.asc": (TRIANGLE_HEAD + "Face 0: A: 0 B: 1 C: 3 AB:1\nFace 1: A: 65536 B: 1 C: 2 AB:1\n"
                                   "Face 2: A: 65538 B: 1 C: 1 AB:1\nFace 3: A: 2 B: 1 C: 0 AB:1\n"),
        "truncated-face-list.asc": TRIANGLE_HEAD + "Face 0: A: 0 B: 1 C: 2 AB:1\nFace 1: A: 1 B: 2",
        "truncated-vertex-list.asc": crlf[:crlf.index("Vertex  2") + 20],
        "counts-zero.asc": "Tri-mesh, Vertices: 0 Faces: 0\nVertex list:\nFace list:\n",
        "counts-without-keywords.asc": "Vertices 3 Face 1 Vert X1Y2Z3 Vert X4Y5Z6 Vert X7Y8Z9 Face Face 0 0 1 2",
    }
    return {name: text.encode("latin-1") for name, text in texts.items()}



# --- other mesh formats (read through assimp) --------------------------------

def obj(points, faces, head=""):
    text = head
    for p in points:
        text += "v %g %g %g\n" % p
    for f in faces:
        text += "f " + " ".join(str(i + 1) for i in f) + "\n"
    return text.encode("latin-1")


def stl_text(points, faces):
    text = "solid seed\n"
    for f in faces:
        text += " facet normal 0 0 0\n  outer loop\n"
        for i in f:
            text += "   vertex %g %g %g\n" % points[i]
        text += "  endloop\n endfacet\n"
    return (text + "endsolid seed\n").encode("latin-1")


def stl_binary(points, faces, count=None):
    data = b"seed".ljust(80, b" ") + struct.pack("<I", len(faces) if count is None else count)
    for f in faces:
        data += struct.pack("<fff", 0, 0, 0)
        for i in f:
            data += struct.pack("<fff", *points[i])
        data += b"\0\0"
    return data


def ply(points, faces, binary=False, vertex_count=None):
    head = ("ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
            "element face %d\nproperty list uchar int vertex_indices\nend_header\n"
            % ("binary_little_endian" if binary else "ascii",
               len(points) if vertex_count is None else vertex_count, len(faces))).encode("latin-1")
    body = b""
    for p in points:
        body += struct.pack("<fff", *p) if binary else ("%g %g %g\n" % p).encode("latin-1")
    for f in faces:
        if binary:
            body += struct.pack("<B", len(f)) + b"".join(struct.pack("<i", i) for i in f)
        else:
            body += (" ".join(str(x) for x in (len(f),) + tuple(f)) + "\n").encode("latin-1")
    return head + body


CUBE_QUADS = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
CUBE_CORNERS = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]


def corpus_mesh():
    nan = float("nan")
    return {
        "cube-quads.obj": obj(CUBE_CORNERS, CUBE_QUADS, "mtllib cube.mtl\nusemtl red\n"),
        "tetra.obj": obj(TETRA_V, TETRA_F, "o tetra\ng sides\n"),
        "two-objects.obj": obj(TETRA_V, TETRA_F, "o a\n") + b"o b\nv 5 5 5\nf 1 2 5\n",
        "negative-indices.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n",
        "with-normals-and-uv.obj": (b"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
                                    b"f 1/1/1 2/2/1 3/3/1\n"),
        "points-only.obj": obj(TETRA_V, []),
        "lines-only.obj": obj(TETRA_V, []) + b"l 1 2 3 4\n",
        "nan-coordinate.obj": obj([(0, 0, 0), (nan, 0, 0), (0, 1, 0)], [(0, 1, 2)]),
        "index-out-of-range.obj": obj(TETRA_V, [(0, 1, 9)]),
        "tetra.stl": stl_text(TETRA_V, TETRA_F),
        "tetra-binary.stl": stl_binary(TETRA_V, TETRA_F),
        "binary-count-too-large.stl": stl_binary(TETRA_V, TETRA_F, count=1000),
        "cube.ply": ply(CUBE_CORNERS, CUBE_QUADS),
        "tetra-binary.ply": ply(TETRA_V, TETRA_F, binary=True),
        "ply-index-out-of-range.ply": ply(TETRA_V, [(0, 1, 7)]),
        "ply-vertex-count-too-large.ply": ply(TETRA_V, TETRA_F, binary=True, vertex_count=70000),
        "tetra.off": b"OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
    }


# --- sessions (tests/fuzz/FuzzSession.cpp) ------------------------------------
# Three bytes a message: an operation (a key of its table, a mouse message, a
# few frames or a resize) and two coordinate bytes, on a 464 x 148 screen (a
# resize takes the screen 380 + first byte by 90 + second byte / 2).

SESSION_KEYS = ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F9", "F10", "F11", "F12", "Space", "Tab",
                "Home", "Up", "KP+", "KP-", "D", "T", "U", "V", "W", "C", "F", "B", "A", "E", "X", "H", "Z", "Esc"]
MOUSE = {"ldown": 0, "lup": 1, "rdown": 2, "rup": 3, "move": 4}
CLIENT = (464, 178)


def session(steps):
    out = b""
    for step in steps:
        if step[0] in MOUSE:
            x, y = step[1], step[2]
            out += bytes([len(SESSION_KEYS) + MOUSE[step[0]], x * 240 // CLIENT[0] + 8, y * 240 // CLIENT[1] + 8])
        elif step[0] == "wait":
            out += bytes([len(SESSION_KEYS) + 5, step[1], 0])
        elif step[0] == "resize":
            out += bytes([len(SESSION_KEYS) + 6, step[1] - 380, (step[2] - 90) * 2])
        else:
            out += bytes([SESSION_KEYS.index(step[0]), 0, 0])
    return out


def drag(x0, y0, x1, y1, button="l"):
    return [(button + "down", x0, y0), ("move", (x0 + x1) // 2, (y0 + y1) // 2), ("move", x1, y1), (button + "up", x1, y1)]


def corpus_session():
    edit = []
    for mode in range(4):
        edit += [("V",)] + drag(32, 54, 40, 60)
    objects = []
    for state in range(6):
        objects += [("F2",), ("T",), ("D",), ("F9",), ("Space",), ("wait", 2)]
    clicks = []
    for row in range(9):
        clicks += [("ldown", 64 + 40, 2 + 20 * row + 8), ("lup", 64 + 40, 2 + 20 * row + 8)]
        clicks += [("ldown", 64 + 170, 2 + 20 * row + 8), ("lup", 64 + 170, 2 + 20 * row + 8)]
    resizes = [("W",), ("V",), ("F2",), ("F2",), ("F2",)]
    sizes = [(400, 100), (600, 200), (380, 90), (520, 140), (401, 101)]
    for mode in range(13):
        resizes += [("Space",), ("resize",) + sizes[mode % len(sizes)]]
    return {
        "every-key.bin": session([(k,) for k in SESSION_KEYS]),
        "drags-in-every-edit-mode.bin": session(edit),
        "every-object-subdivided-and-displaced.bin": session(objects),
        "panel-clicks.bin": session(clicks),
        "area-handles-and-custom-rotation.bin": session([("W",)] + drag(8, 38, 50, 70) + drag(57, 71, 2, 31)
                                                        + [("F12",)] * 3 + drag(10, 40, 60, 70)
                                                        + drag(20, 40, 0, 0, "r")),
        "teapot-in-every-mode.bin": session([("B",), ("E",)] + [("Space",)] * 15 + [("T",), ("T",), ("D",)]),
        "resizes-in-every-mode.bin": session(resizes),
    }


def write(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


def main():
    root = Path("tests/corpus")
    write(root / "3ds", corpus_3ds())
    write(root / "asc", corpus_asc())
    write(root / "mesh", corpus_mesh())
    write(root / "session", corpus_session())
    for sample in sorted(Path("samples").iterdir()):
        kind = sample.suffix.lstrip(".")
        if kind in ("3ds", "asc"):
            shutil.copyfile(sample, root / kind / ("sample-" + sample.name))


if __name__ == "__main__":
    main()
