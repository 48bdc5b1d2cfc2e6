#include "mesh/AssimpMerge.h"

#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <new>

#include "mesh/JoinCorners.h"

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
    size_t used = 0;
    for (const Placement& p : placed) used += meshes.at(p.Mesh).Used.size();
    try {
        std::vector<Face>& triangles = merged.Triangles;
        triangles.reserve(faces);
        PointJoin join(merged.Points, used);
        std::vector<uint32_t> vertexOf;  // the joined vertex of each used vertex of the placement
        for (const Placement& p : placed) {
            const Triangles& t = meshes.at(p.Mesh);
            vertexOf.clear();
            for (const uint32_t v : t.Used) {
                const aiVector3D moved = p.Transform * p.Mesh->mVertices[v];
                if (!Finite(moved)) {
                    return AssimpOutcome::NonFinite;
                }
                const uint32_t index = join.Join(Upright(moved.x, moved.y, moved.z));
                if (index == PointJoin::Full) {
                    return AssimpOutcome::TooManyVertices;
                }
                vertexOf.push_back(index);
            }
            for (const auto& corners : t.Faces) {
                triangles.push_back(Face{{vertexOf[corners[0]], vertexOf[corners[1]], vertexOf[corners[2]]}});
            }
        }
    } catch (const std::bad_alloc&) {
        merged = MergedMesh{};
        return AssimpOutcome::NoMemory;
    }
    return AssimpOutcome::Loaded;
}

}  // namespace quorvane
