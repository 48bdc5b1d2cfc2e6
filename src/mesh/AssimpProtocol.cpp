/*
 * Turns one answer into a flat run of bytes and back: the outcome, then three blocks (error text,
 * points, faces), each led by its 64-bit length, then an end mark. Writer and Reader handle the
 * pieces in the same order, so a change on one side needs the same change on the other. Reader's
 * flag stays false after the first short read, which lets the decoder fetch every piece first and
 * judge once. The mesh is filled only after that, and its contents are then checked separately.
 */
#include "mesh/AssimpProtocol.h"

#include <cmath>
#include <cstring>

namespace quorvane {

namespace {

constexpr uint64_t MaxCount = MaxObjectCount;
constexpr uint32_t EndMark = 0x51564F52;
// The decoder refuses larger values, so NoMemory has to stay the last enumerator.
constexpr uint32_t LastOutcome = static_cast<uint32_t>(AssimpOutcome::NoMemory);

struct Writer {
    std::vector<uint8_t>& Bytes;
    template <typename T>
    void Put(const T& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        Bytes.insert(Bytes.end(), b, b + sizeof(T));
    }
    void PutBlock(const void* data, size_t size) {
        Put<uint64_t>(size);
        const auto* b = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), b, b + size);
    }
};

struct Reader {
    const std::vector<uint8_t>& Bytes;
    size_t Position = 0;
    bool Sound = true;
    template <typename T>
    T Get() {
        T value{};
        if (!Sound || Bytes.size() - Position < sizeof(T)) {
            Sound = false;
            return value;
        }
        std::memcpy(&value, Bytes.data() + Position, sizeof(T));
        Position += sizeof(T);
        return value;
    }
    // A block of size bytes; nullptr (and the reader unsound) when the
    // answer is shorter.
    const uint8_t* GetBlock(uint64_t& size) {
        size = Get<uint64_t>();
        // Compared with what is left rather than added to Position: a length near 2^64 would wrap
        // the sum and pass. Position never exceeds the byte count, so the subtraction cannot wrap.
        if (!Sound || Bytes.size() - Position < size) {
            Sound = false;
            return nullptr;
        }
        const uint8_t* block = Bytes.data() + Position;
        Position += static_cast<size_t>(size);
        return block;
    }
    std::string GetText() {
        uint64_t size = 0;
        const uint8_t* text = GetBlock(size);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    }
};

// The same checks as the merge's, once more on what arrived.
AssimpOutcome CheckMesh(const MergedMesh& mesh) {
    if (mesh.Triangles.empty()) return AssimpOutcome::NoFaces;
    if (mesh.Triangles.size() > MaxCount) return AssimpOutcome::TooManyFaces;
    if (mesh.Points.size() > MaxCount) return AssimpOutcome::TooManyVertices;
    for (const Vec3& p : mesh.Points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return AssimpOutcome::NonFinite;
    }
    for (const Face& f : mesh.Triangles) {
        for (uint32_t i : f.Corner) {
            if (i >= mesh.Points.size()) return AssimpOutcome::BadIndex;
        }
    }
    return AssimpOutcome::Loaded;
}

}  // namespace

std::vector<uint8_t> EncodeAssimpAnswer(const AssimpAnswer& answer) {
    std::vector<uint8_t> bytes;
    Writer w{bytes};
    w.Put<uint32_t>(static_cast<uint32_t>(answer.Outcome));
    w.PutBlock(answer.Error.data(), answer.Error.size());
    w.PutBlock(answer.Mesh.Points.data(), answer.Mesh.Points.size() * sizeof(Vec3));
    w.PutBlock(answer.Mesh.Triangles.data(), answer.Mesh.Triangles.size() * sizeof(Face));
    w.Put<uint32_t>(EndMark);
    return bytes;
}

bool DecodeAssimpAnswer(const std::vector<uint8_t>& bytes, AssimpAnswer& answer) {
    answer = AssimpAnswer{};
    Reader r{bytes};
    const uint32_t outcome = r.Get<uint32_t>();
    answer.Error = r.GetText();
    uint64_t pointBytes = 0;
    const uint8_t* points = r.GetBlock(pointBytes);
    uint64_t faceBytes = 0;
    const uint8_t* faces = r.GetBlock(faceBytes);
    // The end mark is read here, as the last piece; a missing one reads as 0 and fails the
    // comparison. Position must then stand exactly at the end, which refuses trailing bytes.
    if (!r.Sound || r.Get<uint32_t>() != EndMark || r.Position != bytes.size() || outcome > LastOutcome ||
        pointBytes % sizeof(Vec3) != 0 || faceBytes % sizeof(Face) != 0) {
        answer = AssimpAnswer{};
        return false;
    }
    answer.Outcome = static_cast<AssimpOutcome>(outcome);
    // Any other outcome keeps its error text but no mesh, whatever the two blocks held.
    if (answer.Outcome != AssimpOutcome::Loaded) {
        return true;
    }
    answer.Mesh.Points.resize(static_cast<size_t>(pointBytes / sizeof(Vec3)));
    answer.Mesh.Triangles.resize(static_cast<size_t>(faceBytes / sizeof(Face)));
    // The blocks follow text of any length and may be unaligned, hence a byte copy instead of a
    // cast. An empty vector may give a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (pointBytes > 0) std::memcpy(answer.Mesh.Points.data(), points, static_cast<size_t>(pointBytes));
    if (faceBytes > 0) std::memcpy(answer.Mesh.Triangles.data(), faces, static_cast<size_t>(faceBytes));
    answer.Outcome = CheckMesh(answer.Mesh);
    if (answer.Outcome != AssimpOutcome::Loaded) {
        answer.Mesh = MergedMesh{};
    }
    return true;
}

}  // namespace quorvane
