// "cur object" back to "file": copying the file object into the scene,
// against building the same object again from the file's bytes (what going
// back to "file" used to cost), for a sphere of 64000 faces as ASC text and
// as OBJ text read through the library's child process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "support/UvSphere.h"

using namespace quorvane;

namespace {

// The sphere's bytes in either format, made once.
struct SphereFiles {
    std::string Asc;
    std::string Obj;
};

// The static is filled on the first call only, by a lambda that builds the sphere in SceneMesh
// itself. Whatever mesh was there is replaced, and the render buffers are made before it.
const SphereFiles& Files() {
    static const SphereFiles files = [] {
        CreateRenderBuffers(1920, 1080);
        MakeSphere(160, 200);
        SphereFiles f;
        char line[160];
        std::snprintf(line, sizeof(line), "Tri-mesh, Vertices: %u Faces: %u\r\nVertex list:\r\n", SceneMesh.VertexCount,
                      SceneMesh.FaceCount);
        f.Asc = line;
        for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
            const Vec3& v = SceneMesh.Vertices[i];
            // Both formats print the same six decimals, so the two texts describe the same points
            // and differ only in syntax.
            std::snprintf(line, sizeof(line), "Vertex %u:  X: %.6f Y: %.6f Z: %.6f\r\n", i, v.x, v.y, v.z);
            f.Asc += line;
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", v.x, v.y, v.z);
            f.Obj += line;
        }
        f.Asc += "Face list:\r\n";
        for (uint32_t j = 0; j < SceneMesh.FaceCount; ++j) {
            const Face& t = SceneMesh.Faces[j];
            std::snprintf(line, sizeof(line), "Face %u:    A:%u B:%u C:%u AB:1 BC:1 CA:1\r\n", j, t.Corner[0], t.Corner[1],
                          t.Corner[2]);
            f.Asc += line;
            // OBJ counts vertices from 1 while the ASC text above keeps the mesh's own numbering
            // from 0, so corners 0, 1, 2 are written as "f 1 2 3". Without the + 1 the faces would
            // name the wrong vertices.
            std::snprintf(line, sizeof(line), "f %u %u %u\n", t.Corner[0] + 1, t.Corner[1] + 1, t.Corner[2] + 1);
            f.Obj += line;
        }
        return f;
    }();
    return files;
}

const std::string& Bytes(int format) { return format == 0 ? Files().Asc : Files().Obj; }
const char* Name(int format) { return format == 0 ? "sphere.asc" : "sphere.obj"; }

void BuildObjectFromFileBytes(benchmark::State& state) {
    // Fetched before the loop, so making the sphere and its text on the first call stays out of
    // the measured time.
    const std::string& bytes = Bytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ObjectReadRecord read;
        BuildObjectFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                             Name(static_cast<int>(state.range(0))), false, read);
        // The outcome is tested first, so LoadObjectFrom is tried only with a mesh that was
        // loaded.
        if (read.Outcome != MeshOutcome::Loaded || !LoadObjectFrom(read.Mesh)) state.SkipWithError("no object");
        benchmark::DoNotOptimize(SceneMesh.Faces);
    }
}
// Wall time is used because this process's own CPU time would leave out work done in the child
// process.
BENCHMARK(BuildObjectFromFileBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void FileObjectBackToFile(benchmark::State& state) {
    const std::string& bytes = Bytes(0);
    ObjectReadRecord read;
    BuildObjectFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                         "sphere.asc", false, read);
    // This has to come before the loop: LoadObjectFromFile gets no argument, so the object it
    // brings back must have been handed over here.
    if (!TakeObjectRead(read, "sphere.asc")) state.SkipWithError("no object");
    for (auto _ : state) {
        if (!LoadObjectFromFile()) state.SkipWithError("no object");
        benchmark::DoNotOptimize(SceneMesh.Faces);
    }
}
BENCHMARK(FileObjectBackToFile)->Unit(benchmark::kMillisecond);

}  // namespace
