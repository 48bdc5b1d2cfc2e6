// Reading a UV sphere of 1,000,000 faces (or as many as asked) as binary
// STL, binary PLY and OBJ text: the library's path in this process (its
// read with no steps, the checks, the splitting of polygons and the merge,
// as the child process runs them), tinyobjloader for OBJ (where it was
// found at build time), and our own readers. Each time is the median of 5
// reads of the bytes in memory (the file's read from the disk is not in
// it). The sphere is made here, the same bytes on every run.
//
//   cmake --build build --target quorvane_readers_times
//   taskset -c 0,1 build/bench/quorvane_readers_times [FACES] [--write DIR]
//
// --write DIR also writes sphere.stl, sphere.ply and sphere.obj there, for
// timing the program itself, e.g.
//   taskset -c 0,1 build/quorvane --headless --frames 1 --screenshot /tmp/s.png DIR/sphere.stl
// (QUORVANE_ASSIMP_ONLY=1 in the environment for the library's path).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/AssimpMerge.h"
#include "mesh/ReadObj.h"
#include "mesh/ReadPly.h"
#include "mesh/ReadStl.h"

#ifdef QUORVANE_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

using namespace quorvane;

namespace {

struct Sphere {
    std::vector<Vec3> Points;
    std::vector<Face> Faces;
};

// The sphere of tools/make_sphere/make_sphere.py: two poles and rings x
// segments vertices between, 2 x rings x segments faces.
Sphere MakeSphere(uint32_t faces) {
    uint32_t rings = 1;
    for (uint32_t r = 1; r * r * 5 / 2 <= faces / 2; ++r) {
        if ((faces / 2) % r == 0) rings = r;  // segments about 1.25 x rings
    }
    const uint32_t segments = faces / 2 / rings;
    Sphere s;
    s.Points.push_back(Vec3{0, 1, 0});
    for (uint32_t i = 1; i <= rings; ++i) {
        const double theta = std::numbers::pi * i / (rings + 1);
        for (uint32_t j = 0; j < segments; ++j) {
            const double phi = 2 * std::numbers::pi * j / segments;
            s.Points.push_back(Vec3{float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                                    float(-std::sin(theta) * std::sin(phi)) + 0.0f});
        }
    }
    s.Points.push_back(Vec3{0, -1, 0});
    const uint32_t south = static_cast<uint32_t>(s.Points.size() - 1);
    const auto ring = [&](uint32_t i, uint32_t j) { return 1 + i * segments + j % segments; };
    for (uint32_t j = 0; j < segments; ++j) s.Faces.push_back(Face{{0, ring(0, j), ring(0, j + 1)}});
    for (uint32_t i = 0; i + 1 < rings; ++i) {
        for (uint32_t j = 0; j < segments; ++j) {
            const uint32_t a = ring(i, j), b = ring(i + 1, j), c = ring(i + 1, j + 1), d = ring(i, j + 1);
            s.Faces.push_back(Face{{a, b, c}});
            s.Faces.push_back(Face{{a, c, d}});
        }
    }
    for (uint32_t j = 0; j < segments; ++j) s.Faces.push_back(Face{{south, ring(rings - 1, j + 1), ring(rings - 1, j)}});
    return s;
}

template <typename T>
void Put(std::string& s, T value) {
    s.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string Stl(const Sphere& s) {
    std::string out(80, ' ');
    Put<uint32_t>(out, static_cast<uint32_t>(s.Faces.size()));
    for (const Face& f : s.Faces) {
        for (int k = 0; k < 3; ++k) Put<float>(out, 0);
        for (uint32_t i : f.Corner) {
            Put(out, s.Points[i].x);
            Put(out, s.Points[i].y);
            Put(out, s.Points[i].z);
        }
        Put<uint16_t>(out, 0);
    }
    return out;
}

std::string Ply(const Sphere& s) {
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(s.Points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(s.Faces.size()) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Vec3& p : s.Points) {
        Put(out, p.x);
        Put(out, p.y);
        Put(out, p.z);
    }
    for (const Face& f : s.Faces) {
        Put<uint8_t>(out, 3);
        for (uint32_t i : f.Corner) Put<int32_t>(out, static_cast<int32_t>(i));
    }
    return out;
}

std::string Obj(const Sphere& s) {
    std::string out = "# UV sphere\n";
    char line[96];
    for (const Vec3& p : s.Points) {
        std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
        out += line;
    }
    for (const Face& f : s.Faces) {
        std::snprintf(line, sizeof(line), "f %u %u %u\n", f.Corner[0] + 1, f.Corner[1] + 1, f.Corner[2] + 1);
        out += line;
    }
    return out;
}

// The child process's work on bytes in memory.
size_t ThroughLibrary(const std::string& bytes, const char* hint) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint);
    if (scene == nullptr || CheckAssimpScene(*scene) != MeshOutcome::Loaded || CountAssimpSurfaceFaces(*scene) == 0) return 0;
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    MergedMesh merged;
    if (scene == nullptr || MergeAssimpScene(*scene, merged) != MeshOutcome::Loaded) return 0;
    return merged.Triangles.size();
}

size_t ThroughOwn(MeshOutcome (*reader)(const uint8_t*, size_t, MergedMesh&, std::string&, const ReadControl*),
                  const std::string& bytes) {
    MergedMesh merged;
    std::string error;
    if (reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), merged, error, nullptr) != MeshOutcome::Loaded) {
        std::fprintf(stderr, "own reader: %s\n", error.c_str());
        return 0;
    }
    return merged.Triangles.size();
}

#ifdef QUORVANE_HAVE_TINYOBJLOADER
size_t ThroughTinyObj(const std::string& bytes) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(bytes, "", config)) return 0;
    size_t faces = 0;
    for (const auto& shape : reader.GetShapes()) faces += shape.mesh.num_face_vertices.size();
    return faces;
}
#endif

// Median of 5 timed runs (after one untimed), in seconds.
double Median(const std::function<size_t()>& run, size_t& faces) {
    faces = run();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        faces = run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

void Row(const char* format, const char* reader, const std::function<size_t()>& run) {
    size_t faces = 0;
    const double seconds = Median(run, faces);
    std::printf("| %-10s | %-14s | %9zu | %7.3f |\n", format, reader, faces, seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t faces = 1000000;
    std::string writeTo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            writeTo = argv[++i];
        } else {
            faces = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
        }
    }
    const Sphere sphere = MakeSphere(std::max<uint32_t>(faces, 6));
    const std::string stl = Stl(sphere), ply = Ply(sphere), obj = Obj(sphere);
    if (!writeTo.empty()) {
        for (const auto& [name, bytes] : {std::pair{"sphere.stl", &stl}, std::pair{"sphere.ply", &ply}, std::pair{"sphere.obj", &obj}}) {
            std::ofstream(writeTo + "/" + name, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        }
    }
    std::printf("UV sphere: %zu vertices, %zu faces; STL %zu bytes, PLY %zu, OBJ %zu\n\n", sphere.Points.size(),
                sphere.Faces.size(), stl.size(), ply.size(), obj.size());
    std::printf("| format     | reader         |     faces | seconds |\n|------------|----------------|-----------|---------|\n");
    Row("STL binary", "assimp", [&] { return ThroughLibrary(stl, "stl"); });
    Row("STL binary", "own", [&] { return ThroughOwn(ReadStl, stl); });
    Row("PLY binary", "assimp", [&] { return ThroughLibrary(ply, "ply"); });
    Row("PLY binary", "own", [&] { return ThroughOwn(ReadPly, ply); });
    Row("OBJ", "assimp", [&] { return ThroughLibrary(obj, "obj"); });
#ifdef QUORVANE_HAVE_TINYOBJLOADER
    Row("OBJ", "tinyobjloader", [&] { return ThroughTinyObj(obj); });
#endif
    Row("OBJ", "own", [&] { return ThroughOwn(ReadObj, obj); });
    return 0;
}
