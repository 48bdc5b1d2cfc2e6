// The UV sphere of tools/make_sphere/make_sphere.py, built straight into
// SceneMesh for the tests and benchmarks that draw it.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>

#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"

namespace quorvane {

// A UV sphere of 2 x rings x segments faces, laid out as
// tools/make_sphere/make_sphere.py lays it out; fitted, with normals.
inline void MakeSphere(int rings, int segments) {
    SceneMesh.VertexCount = uint32_t(rings * segments + 2);
    SceneMesh.FaceCount = uint32_t(2 * rings * segments);
    AllocateMesh();
    Vec3* v = SceneMesh.Vertices;
    int n = 0;
    v[n++] = Vec3{0, 1, 0};
    for (int i = 1; i <= rings; ++i) {
        const double theta = std::numbers::pi * i / (rings + 1);
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * std::numbers::pi * j / segments;
            v[n++] = Vec3{float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                          float(-std::sin(theta) * std::sin(phi))};
        }
    }
    v[n++] = Vec3{0, -1, 0};
    const auto ring = [&](int i, int j) { return uint32_t(1 + i * segments + j % segments); };
    Face* f = SceneMesh.Faces;
    int k = 0;
    for (int j = 0; j < segments; ++j) {
        f[k++] = Face{{0, ring(0, j), ring(0, j + 1)}};
    }
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            f[k++] = Face{{ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)}};
            f[k++] = Face{{ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)}};
        }
    }
    const uint32_t south = uint32_t(n - 1);
    for (int j = 0; j < segments; ++j) {
        f[k++] = Face{{south, ring(rings - 1, j + 1), ring(rings - 1, j)}};
    }
    PrepareMesh(ButtonState(ButtonTexMapping));
}

}  // namespace quorvane
