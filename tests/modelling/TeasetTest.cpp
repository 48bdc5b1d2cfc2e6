#include "modelling/Teaset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "generated/TeasetData.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

struct Teaset : ::testing::Test {
    void SetUp() override {
        ResetPanelButtons();
        ResetTeaset();
        ASSERT_TRUE(CreateRenderBuffers(464, 148));
        ConvertTeasetIndices();
    }
};

// The weld as a plain scan over every earlier surviving vertex, rewriting the
// face indices at each fold; the grid weld must give exactly this.
void ReferenceWeld(std::vector<Vec3>& v, std::vector<Face>& faces, float tol) {
    const size_t n = v.size();
    std::vector<uint8_t> removed(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (removed[j]) continue;
            // The window is open below and closed above on each axis: for x = 2 and tol = 0.5 it
            // takes values over 1.5 up to and including 2.5. All three axes must match.
            if (v[i].x - tol < v[j].x && v[j].x <= v[i].x + tol && v[i].y - tol < v[j].y && v[j].y <= v[i].y + tol &&
                v[i].z - tol < v[j].z && v[j].z <= v[i].z + tol) {
                // The earlier vertex goes and the later one stays, so folds can chain: with x = 0,
                // 0.4, 0.8 and tol = 0.5, the first folds into the second and the second into the
                // third, although 0 and 0.8 are too far apart. Redirecting the faces at each fold
                // keeps them on vertices that still exist.
                removed[j] = 1;
                for (auto& f : faces)
                    for (auto& c : f.Corner)
                        if (c == j) c = static_cast<uint16_t>(i);
            }
        }
    }
    std::vector<uint16_t> index(n);
    std::vector<Vec3> kept;
    // Survivors keep their order and close the gaps. A removed vertex keeps index 0 here, but no
    // face refers to it any more.
    for (size_t i = 0; i < n; ++i) {
        if (!removed[i]) {
            index[i] = static_cast<uint16_t>(kept.size());
            kept.push_back(v[i]);
        }
    }
    for (auto& f : faces)
        for (auto& c : f.Corner) c = index[c];
    v = kept;
}

void BuildWithTolerance(int set, int toleranceState) {
    Buttons.PanelButtons[ButtonApproxTolerance].State = static_cast<uint8_t>(toleranceState);
    BuildBezierSet(set, ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
}

}  // namespace

TEST_F(Teaset, IndicesAreZeroBasedAfterStartUp) {
    // teaspoon, teapot, teacup, one after another; converting twice changes nothing.
    ConvertTeasetIndices();
    const struct {
        int First, Count, Largest;
    } sets[] = {{0, 16 * TeaspoonPatchCount, 255},
                {16 * TeaspoonPatchCount, 16 * TeapotPatchCount, 305},
                {16 * (TeaspoonPatchCount + TeapotPatchCount), 16 * TeacupPatchCount, 250}};
    for (const auto& s : sets) {
        EXPECT_EQ(TeasetModel.Indices[s.First], 0);
        EXPECT_EQ(*std::max_element(TeasetModel.Indices + s.First, TeasetModel.Indices + s.First + s.Count),
                  s.Largest);
        // The published table itself stays as published.
        EXPECT_EQ(TeasetIndices[s.First], 1);
    }
}

TEST_F(Teaset, TessellationBeforeTheWeld) {
    // A zero tolerance folds only exact duplicates away; count the faces and
    // check the layout of the first patch by tessellating it directly.
    Vec3 control[16];
    for (int k = 0; k < 16; ++k) control[k] = {float(k % 4), float(k / 4), 0};
    std::vector<Vec3> vertices(81);
    std::vector<Face> faces(128);
    TessellatePatch(control, 8, 8, vertices.data(), faces.data());
    EXPECT_EQ(faces[0].Corner[0], 0);
    // 8 x 8 cells give 9 x 9 vertices in rows of 9, so vertex 9 starts the second row. The two
    // faces of a cell share the edge from 9 to 1.
    EXPECT_EQ(faces[0].Corner[1], 9);
    EXPECT_EQ(faces[0].Corner[2], 1);
    EXPECT_EQ(faces[1].Corner[0], 9);
    EXPECT_EQ(faces[1].Corner[1], 10);
    EXPECT_EQ(faces[1].Corner[2], 1);
    // The parameters advance by the estimate 0.124969482, so the last row
    // lies just short of the patch edge.
    EXPECT_EQ(vertices[0].x, 0.0f);
    // The control points are evenly spaced, so x = 3 * t. Eight steps reach t = 0.999755856, which
    // puts the last vertex at about 2.99927.
    EXPECT_LT(vertices[80].x, 3.0f);
    EXPECT_NEAR(vertices[80].x, 3.0f, 1e-3f);

    const struct {
        int Set, Faces;
    } sets[] = {{1, 4096}, {2, 3328}, {3, 2048}};
    for (const auto& s : sets) {
        BuildWithTolerance(s.Set, 1);
        // The weld lowers the vertex count but drops no face, so these are 128 for each of 32, 26
        // and 16 patches.
        EXPECT_EQ(SceneMesh.FaceCount, s.Faces);
    }
}

TEST_F(Teaset, TeapotKeepsTheDocumentedVertexCounts) {
    // What is left of 32 * 81 = 2592 vertices before the weld.
    const int expected[3] = {1797, 2081, 2324};
    for (int state = 0; state < 3; ++state) {
        BuildWithTolerance(1, state);
        EXPECT_EQ(SceneMesh.VertexCount, expected[state]) << "tolerance state " << state;
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f)
            for (auto c : SceneMesh.Faces[f].Corner) ASSERT_LT(c, SceneMesh.VertexCount);
    }
}

TEST_F(Teaset, GridWeldEqualsThePlainScan) {
    for (int set = 1; set <= 3; ++set) {
        for (int state = 0; state < 3; ++state) {
            // Tessellate with a weld that folds nothing, then weld both ways.
            BuildWithTolerance(set, state);
            const float tol = TeasetModel.WeldTolerance;
            BezierSet chosen = TeasetModel.SelectedSet;
            std::vector<Vec3> v;
            std::vector<Face> faces;
            for (int p = 0; p < chosen.PatchCount; ++p) {
                Vec3 control[16];
                for (int k = 0; k < 16; ++k) control[k] = chosen.Points[chosen.Indices[16 * p + k]];
                Vec3 pv[81];
                Face pf[128];
                TessellatePatch(control, 8, 8, pv, pf);
                for (auto& f : pf)
                    for (auto& c : f.Corner) c += static_cast<uint32_t>(81 * p);
                v.insert(v.end(), pv, pv + 81);
                faces.insert(faces.end(), pf, pf + 128);
            }
            SceneMesh.VertexCount = static_cast<uint16_t>(v.size());
            SceneMesh.FaceCount = static_cast<uint16_t>(faces.size());
            std::copy(v.begin(), v.end(), SceneMesh.Vertices);
            std::copy(faces.begin(), faces.end(), SceneMesh.Faces);
            WeldVertices(tol);
            ReferenceWeld(v, faces, tol);
            ASSERT_EQ(SceneMesh.VertexCount, v.size()) << set << " " << state;
            EXPECT_EQ(std::memcmp(SceneMesh.Vertices, v.data(), v.size() * sizeof(Vec3)), 0);
            EXPECT_EQ(std::memcmp(SceneMesh.Faces, faces.data(), faces.size() * sizeof(Face)), 0);
        }
    }
}

TEST_F(Teaset, BuildingTwiceGivesTheSameMesh) {
    BuildWithTolerance(2, 1);
    std::vector<Vec3> first(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
    // A build that altered its own control points or indices would show here, as the second one
    // would start from changed data.
    BuildWithTolerance(2, 1);
    ASSERT_EQ(SceneMesh.VertexCount, first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(SceneMesh.Vertices[i].x, first[i].x, 1e-5f);
        EXPECT_NEAR(SceneMesh.Vertices[i].y, first[i].y, 1e-5f);
        EXPECT_NEAR(SceneMesh.Vertices[i].z, first[i].z, 1e-5f);
    }
}

TEST_F(Teaset, ControlNetSkipsSegmentsWithAnEndOutside) {
    // 64 x 48 render area; a patch whose first control point sits at x = 0.
    std::fill_n(Layout.FrameBuffer, 64 * 48, 0u);
    Vec3 points[16];
    uint16_t k[16];
    for (int i = 0; i < 16; ++i) {
        points[i] = {float(10 + 10 * (i % 4)), float(5 + 10 * (i / 4)), 0};
        k[i] = static_cast<uint16_t>(i);
    }
    points[0].x = 0;
    DrawControlNet(k, points);
    // Row 0 segment 0-1 (from x = 0) is skipped; segment 1-2 is drawn.
    EXPECT_EQ(Layout.FrameBuffer[5 * 64 + 5], 0u);
    EXPECT_EQ(Layout.FrameBuffer[5 * 64 + 25], 0x0000FF00u);
    // The column from point 0 down is skipped, the column from point 1 drawn.
    EXPECT_EQ(Layout.FrameBuffer[10 * 64 + 0], 0u);
    EXPECT_EQ(Layout.FrameBuffer[10 * 64 + 20], 0x0000FF00u);
}
