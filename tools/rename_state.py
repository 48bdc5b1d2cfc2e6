#!/usr/bin/env python3
# Used once to move the process-wide objects of src/ into their owners'
# records (each module keeps its state in one record: `Zoom` became
# `View.Zoom`, `HeldVertex` became `MeshEdit.HeldVertex`, `ViewMatrix`
# became `RenderState.ViewMatrix`, ...). It rewrites
# the uses only; the records themselves were written by hand. It can be
# re-run on a tree that holds code written before that move (a branch merged
# later): every whole-word use of a moved name becomes `Record.Name`.
# Running it twice changes nothing.
#
# Left alone: comments, string and character literals; a name after `.`,
# `->` or `::` or before `::`; a member declared in a struct or class body
# (`uint16_t ScreenWidth = 0;` in a record); a test suite's name
# (`TEST(BumpMap, ...)`); every use of a name in a file that declares a
# local, parameter or constant of that name itself (`constexpr int
# RenderWidth = 880;` in a test of the real program). A name that moved out
# of a file-local scope is rewritten in its own file only.
#
#   tools/rename_state.py            rewrite src/, tests/, bench/, tools/*.cpp
#   tools/rename_state.py --check    list the files it would change, exit 1 if any
#   tools/rename_state.py FILE...    rewrite these files only
#   --verbose                        also name the files that declare a moved
#                                    name themselves (a local or constant of
#                                    that name): those names stay as they are there
import os
import re
import sys

# Record -> (names used across files, {file: names local to that file}).
RECORDS = {
    "View": (
        ["AngleX", "AngleY", "AngleZ", "Zoom", "CustDragStart", "CustDragDelta", "StartUpDone",
         "StartUpExitCode", "DesignView", "ViewPan"],
        {"src/app/FrameLoop.cpp": ["ProfileAreaShown", "FramesSinceChange"]},
    ),
    "Drags": (["RightDragActive", "RightDragLast", "OrbitDrag", "PanDrag"], {}),
    "Overlays": (["HelpVisible", "FrameRateVisible", "HelpKeyUsed", "HelpLines"], {}),
    "Strip": ([], {"src/app/Extras.cpp": ["SavedBox", "FrameRate", "Notice", "HintField"]}),
    "Buttons": (["PanelButtons", "PendingAction"], {}),
    "Layout": (
        ["ScreenWidth", "ScreenHeight", "RenderWidth", "RenderHeight", "ScreenCentre", "SegmentBoxLimit",
         "MouseClampMin", "MouseClampMax", "FrameBuffer", "DepthBuffer", "PickBuffer", "ShadowMask",
         "SampleBuffer", "SampleRows"],
        {},
    ),
    "Maps": (["PanelBitmap", "ProfileBitmap", "TextureImage", "LightTable", "EnvTable", "BumpMap"], {}),
    "MeshStore": (
        ["DerivedOnly"],
        {"src/mesh/SceneMesh.cpp": ["VertexCapacity", "FaceCapacity", "DerivedVertexCapacity",
                                    "DerivedFaceCapacity", "MeshAside"]},
    ),
    "ObjectSaving": (["Save3dsBuffer", "AscTextBuffer", "SaveReport"], {}),
    "ObjectFiles": (
        ["ObjectFileBuffer", "ObjectFileSize", "ObjectFileKind", "ObjectFilePath", "RawStagingBuffer",
         "RawFileSize"],
        {"src/mesh/ObjectFiles.cpp": ["LoadProblem"]},
    ),
    "AssimpSources": ([], {"src/mesh/ReadAssimp.cpp": ["KeptSource", "SourceAside"]}),
    "ProfileState": (
        ["ProfilePoints", "AxisPoints", "AxisEnds", "ProfileCurve", "ProfileCurveCount", "CurrentSegment",
         "SegmentAngles", "SegmentDrag", "ProfilePointDrag", "ProfilePointIndex"],
        {},
    ),
    "Swept": (["HalfVertexCount"], {"src/modelling/SweptSurfaces.cpp": ["SweptScratch"]}),
    "TeasetModel": (
        ["SelectedSet", "WeldTolerance", "ViewControlPoints"],
        {"src/modelling/Teaset.cpp": ["IndicesConverted", "PatchPoints"]},
    ),
    "Displacement": (["TexKeyColour", "DisplaceFactor"], {}),
    "MeshEdit": (
        ["HeldVertex", "HeldFace", "HeldEdge", "MeshDragStart", "MeshDragPoint", "SubdivisionArea",
         "MarkerDrag"],
        {"src/modelling/MeshEditing.cpp": ["LastHandles"]},
    ),
    "LightState": (
        ["Lights", "RandomState", "SpotLight", "LightDirection"],
        {"src/maps/Lighting.cpp": ["GivenSeed"]},
    ),
    "PlatformState": (
        ["ClientImage", "DroppedFilePath"],
        {"src/platform/PlatformCommon.cpp": ["ClientStore", "QuitPosted", "QuitCode", "RenderOnlyShots",
                                             "RenderArea", "PresentJob"]},
    ),
    "Headless": ([], {"src/platform/PlatformHeadless.cpp": ["Events"]}),
    "Sdl": ([], {"src/platform/PlatformSdl.cpp": ["ImageCopy", "PreviousXErrorHandler", "SharedAttachFailed"]}),
    "RenderState": (["ViewMatrix"], {"src/render/RenderFrame.cpp": ["BandShadowMarks"]}),
    "Binning": (
        [],
        {"src/render/BandBins.cpp": ["Bins", "ShadowBins", "BinShares", "RowBands", "RowBandsHeight",
                                     "RowBandsCount", "BandShares"]},
    ),
    "Prepared": (["Corners"], {"src/render/PrepareCorners.cpp": ["KeptSources"]}),
    "BumpTables": (["BumpSlopes", "BumpSlopeTexels", "EnvByColumn"], {}),
    "ShadowState": (["ShadowPoints"], {"src/render/ShadowMasks.cpp": ["ShadowMaskWrites"]}),
    "BackdropState": ([], {"src/render/ShadowBackdrop.cpp": ["Backdrops", "LastBackdrop"]}),
}

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
TYPE_END = re.compile(r"([A-Za-z0-9_]|[*&>,])$")


def names_for(rel):
    table = {}
    for record, (shared, local) in RECORDS.items():
        for name in shared:
            table[name] = record
        for name in local.get(rel, []):
            table[name] = record
    return table


def code_mask(text):
    """True for each character that is code (not a comment or a literal)."""
    mask = [True] * len(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            j = text.find(")" + delim + '"', open_paren)
            j = n if j < 0 else j + len(delim) + 2
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            # A digit separator (1'000) is not a literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(n, j + 1)
        else:
            i += 1
            continue
        for k in range(i, j):
            mask[k] = False
        i = j
    return mask


def class_depths(text, mask):
    """For each character, whether the innermost brace around it is a struct,
    class or union body; and the (open, close) spans of those bodies."""
    inside = [False] * len(text)
    bodies = []
    stack = []
    statement_start = 0
    for i, c in enumerate(text):
        if mask[i]:
            if c == "{":
                head = "".join(ch if mask[statement_start + k] else " "
                               for k, ch in enumerate(text[statement_start:i]))
                stack.append((re.search(r"\b(struct|class|union)\b[^;{}()=]*$", head) is not None, i))
                statement_start = i + 1
            elif c == "}":
                if stack:
                    is_class, opened = stack.pop()
                    if is_class:
                        bodies.append((opened, i))
                statement_start = i + 1
            elif c == ";":
                statement_start = i + 1
        inside[i] = bool(stack) and stack[-1][0]
    return inside, bodies


def previous_code(text, mask, i):
    j = i - 1
    while j >= 0 and (not mask[j] or text[j].isspace()):
        j -= 1
    return j


def next_code(text, mask, i):
    j = i
    while j < len(text) and (not mask[j] or text[j].isspace()):
        j += 1
    return j


# Words that can stand before a use of a name (`return Zoom;`), unlike a type.
NOT_TYPES = {"return", "case", "else", "sizeof", "delete", "throw", "do", "new", "not", "and", "or",
             "co_return", "co_yield", "co_await", "typeid", "alignof", "decltype", "goto"}
TEST_MACROS = re.compile(r"\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_SUITE|INSTANTIATE_TEST_SUITE_P|BENCHMARK)\s*\($")


def previous_word(text, mask, p):
    """The identifier that ends at p, if any."""
    j = p
    while j >= 0 and (text[j].isalnum() or text[j] == "_"):
        j -= 1
    return text[j + 1:p + 1]


def rewrite(text, table, skipped=None):
    if not table:
        return text
    mask = code_mask(text)
    in_class, bodies = class_depths(text, mask)
    members = {}  # body -> the moved names it declares as members
    uses = []
    own = set()  # names this file declares itself, outside struct bodies
    for m in IDENT.finditer(text):
        name = m.group(0)
        start, end = m.span()
        if name not in table or not mask[start]:
            continue
        p = previous_code(text, mask, start)
        before = text[max(0, p - 1):p + 1] if p >= 0 else ""
        if before.endswith(".") or before == "->" or before == "::":
            continue
        q = next_code(text, mask, end)
        if text.startswith("::", q):
            continue
        if p >= 0 and text[p] == "(" and TEST_MACROS.search(text[:p + 1]):
            continue  # a test suite's name
        declares = p >= 0 and q < len(text) and text[q] in "=;[,{:()" and (
            TYPE_END.search(text[p]) if in_class[start]
            else (text[p].isalnum() or text[p] == "_") and previous_word(text, mask, p) not in NOT_TYPES)
        if declares:
            if in_class[start]:
                body = max((b for b in bodies if b[0] < start < b[1]), key=lambda b: b[0])
                members.setdefault(body, set()).add(name)
            else:
                # A local, parameter or constant of the same name: the file's own.
                own.add(name)
            continue
        uses.append((start, end, name))
    out = []
    last = 0
    for start, end, name in uses:
        if name in own:
            continue
        if any(b[0] < start < b[1] and name in names for b, names in members.items()):
            continue  # a member used inside its own struct (a method's body)
        out.append(text[last:start])
        out.append(table[name] + "." + name)
        last = end
    out.append(text[last:])
    if skipped is not None:
        skipped.update(own)
    return "".join(out)


def tree_files():
    for top in ("src", "tests", "bench"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith((".h", ".cpp")):
                    yield os.path.join(folder, f)
    tools = os.path.join(ROOT, "tools")
    for f in sorted(os.listdir(tools)):
        if f.endswith(".cpp"):
            yield os.path.join(tools, f)


def main(argv):
    check = "--check" in argv
    verbose = "--verbose" in argv
    paths = [a for a in argv if not a.startswith("--")] or list(tree_files())
    changed = []
    for path in paths:
        rel = os.path.relpath(os.path.abspath(path), ROOT).replace(os.sep, "/")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        own = set()
        new = rewrite(text, names_for(rel), own)
        if own and verbose:
            print(f"{rel}: declares its own {', '.join(sorted(own))}; left alone", file=sys.stderr)
        if new != text:
            changed.append(rel)
            if not check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(new)
    for rel in changed:
        print(rel)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
