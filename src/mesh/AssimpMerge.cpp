#include "mesh/AssimpMerge.h"

#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace quorvane {

namespace {

constexpr uint64_t MaxCount = MaxObjectCount;
constexpr uint32_t Unused = std::numeric_limits<uint32_t>::max();

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One placement of a mesh: the mesh and the product of the transforms of its
// node and the node's ancestors.
struct Placement {
    const aiMesh* Mesh;
    aiMatrix4x4 Transform;
};

// The meshes the node tree places, in the order of a depth-first walk
// (children in their order), then every mesh no node names. No recursion: a
// deep tree cannot overflow the stack.
std::vector<Placement> Placements(const aiScene& scene) {
    std::vector<Placement> placed;
    std::vector<bool> named(scene.mMeshes == nullptr ? 0 : scene.mNumMeshes, false);
    const aiMatrix4x4 root = scene.mRootNode != nullptr ? scene.mRootNode->mTransformation : aiMatrix4x4();
    struct Pending {
        const aiNode* Node;
        aiMatrix4x4 Parent;
    };
    std::vector<Pending> stack;
    if (scene.mRootNode != nullptr) {
        stack.push_back({scene.mRootNode, aiMatrix4x4()});
    }
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const aiMatrix4x4 transform = p.Parent * p.Node->mTransformation;
        for (unsigned i = 0; p.Node->mMeshes != nullptr && i < p.Node->mNumMeshes; ++i) {
            const unsigned m = p.Node->mMeshes[i];
            if (m < named.size() && scene.mMeshes[m] != nullptr) {
                placed.push_back({scene.mMeshes[m], transform});
                named[m] = true;
            }
        }
        for (unsigned c = p.Node->mChildren == nullptr ? 0 : p.Node->mNumChildren; c-- > 0;) {
            if (p.Node->mChildren[c] != nullptr) {
                stack.push_back({p.Node->mChildren[c], transform});
            }
        }
    }
    for (size_t m = 0; m < named.size(); ++m) {
        if (!named[m] && scene.mMeshes[m] != nullptr) {
            placed.push_back({scene.mMeshes[m], root});
        }
    }
    return placed;
}

// The triangles of a mesh and the vertices they use, renumbered in the order
// of first use.
struct Triangles {
    std::vector<uint32_t> Used;                  // mesh vertex of each new vertex
    std::vector<std::array<uint32_t, 3>> Faces;  // new vertex indices
};

AssimpOutcome CollectTriangles(const aiMesh& mesh, Triangles& out) {
    if (mesh.mFaces == nullptr || mesh.mVertices == nullptr) {
        return AssimpOutcome::Loaded;  // an empty mesh adds nothing
    }
    std::vector<uint32_t> renumbered(mesh.mNumVertices, Unused);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3 || face.mIndices == nullptr) {
            continue;  // points and lines; triangulation has split every polygon
        }
        std::array<uint32_t, 3> corners{};
        for (int c = 0; c < 3; ++c) {
            const unsigned index = face.mIndices[c];
            if (index >= mesh.mNumVertices) {
                return AssimpOutcome::BadIndex;
            }
            if (renumbered[index] == Unused) {
                renumbered[index] = static_cast<uint32_t>(out.Used.size());
                out.Used.push_back(index);
            }
            corners[c] = renumbered[index];
        }
        out.Faces.push_back(corners);
    }
    return AssimpOutcome::Loaded;
}

// A position as the join compares it: the bits of its three floats, with -0
// already made +0 so that the two zeros meet.
struct PointKey {
    uint32_t Bits[3];
    bool operator==(const PointKey& other) const { return std::memcmp(Bits, other.Bits, sizeof(Bits)) == 0; }
};

struct PointKeyHash {
    size_t operator()(const PointKey& key) const {
        uint64_t h = 0x9E3779B97F4A7C15u;
        for (uint32_t b : key.Bits) {
            h = (h ^ b) * 0x100000001B3u;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

PointKey KeyOf(const Vec3& p) {
    PointKey key{};
    std::memcpy(&key.Bits[0], &p.x, 4);
    std::memcpy(&key.Bits[1], &p.y, 4);
    std::memcpy(&key.Bits[2], &p.z, 4);
    return key;
}

// The placed point in our frame: 180 degrees about x. Adding 0 turns a -0
// into +0 (in the default rounding), so that a point on an axis plane is
// written and joined the same way whichever side it came from.
Vec3 Upright(const aiVector3D& v) { return Vec3{v.x + 0.0f, -v.y + 0.0f, -v.z + 0.0f}; }

}  // namespace

AssimpOutcome CheckAssimpScene(const aiScene& scene) {
    if (scene.mNumMeshes > 0 && scene.mMeshes == nullptr) {
        return AssimpOutcome::NoFaces;
    }
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh == nullptr) continue;
        if ((mesh->mNumVertices > 0 && mesh->mVertices == nullptr) || (mesh->mNumFaces > 0 && mesh->mFaces == nullptr)) {
            return AssimpOutcome::BadIndex;
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            if (!Finite(mesh->mVertices[v])) return AssimpOutcome::NonFinite;
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices > 0 && face.mIndices == nullptr) return AssimpOutcome::BadIndex;
            for (unsigned i = 0; i < face.mNumIndices; ++i) {
                if (face.mIndices[i] >= mesh->mNumVertices) return AssimpOutcome::BadIndex;
            }
        }
    }
    return AssimpOutcome::Loaded;
}

uint64_t CountAssimpSurfaceFaces(const aiScene& scene) {
    uint64_t count = 0;
    for (const Placement& p : Placements(scene)) {
        if (p.Mesh->mFaces == nullptr) continue;
        for (unsigned f = 0; f < p.Mesh->mNumFaces; ++f) {
            count += p.Mesh->mFaces[f].mNumIndices >= 3;
        }
    }
    return count;
}

AssimpOutcome MergeAssimpScene(const aiScene& scene, MergedMesh& merged) {
    const std::vector<Placement> placed = Placements(scene);
    std::map<const aiMesh*, Triangles> meshes;
    uint64_t faces = 0;
    for (const Placement& p : placed) {
        auto it = meshes.find(p.Mesh);
        if (it == meshes.end()) {
            Triangles t;
            const AssimpOutcome outcome = CollectTriangles(*p.Mesh, t);
            if (outcome != AssimpOutcome::Loaded) return outcome;
            it = meshes.emplace(p.Mesh, std::move(t)).first;
        }
        faces += it->second.Faces.size();
        if (faces > MaxCount) return AssimpOutcome::TooManyFaces;
    }
    if (faces == 0) {
        return AssimpOutcome::NoFaces;
    }
    std::vector<Vec3>& points = merged.Points;
    std::vector<Face>& triangles = merged.Triangles;
    triangles.reserve(faces);
    std::unordered_map<PointKey, uint32_t, PointKeyHash> joined;
    std::vector<uint32_t> vertexOf;  // the joined vertex of each used vertex of the placement
    for (const Placement& p : placed) {
        const Triangles& t = meshes.at(p.Mesh);
        vertexOf.clear();
        for (const uint32_t v : t.Used) {
            const aiVector3D moved = p.Transform * p.Mesh->mVertices[v];
            if (!Finite(moved)) {
                return AssimpOutcome::NonFinite;
            }
            const Vec3 point = Upright(moved);
            const auto found = joined.find(KeyOf(point));
            if (found != joined.end()) {
                vertexOf.push_back(found->second);
                continue;
            }
            if (points.size() >= MaxCount) {
                return AssimpOutcome::TooManyVertices;
            }
            const uint32_t index = static_cast<uint32_t>(points.size());
            joined.emplace(KeyOf(point), index);
            points.push_back(point);
            vertexOf.push_back(index);
        }
        for (const auto& corners : t.Faces) {
            triangles.push_back(Face{{vertexOf[corners[0]], vertexOf[corners[1]], vertexOf[corners[2]]}});
        }
    }
    return AssimpOutcome::Loaded;
}

}  // namespace quorvane
