// Saving the object as shown: "object.asc" and "object.3ds".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// The largest 3DS image: 41 bytes of chunk headers, names and counts, then
// 12 bytes a vertex and 8 a face for 65535 of each.
constexpr uint32_t Save3dsBufferSize = 41 + 12 * 65535 + 8 * 65535;

// Bytes that the ASC text of an object with these counts can take at most
// (every number at its longest).
size_t AscTextCapacity(uint32_t vertexCount, uint32_t faceCount);

// Writes ScreenVertices and Faces as 3D Studio ASCII text to "object.asc"
// in the current directory, replacing the file as PlatformReplaceFile does.
// False when it was not saved (no text memory, or the file could not be
// replaced), with the reason in reason; the old file is then as it was.
bool WriteAscObject(std::string* reason = nullptr);
// Writes ScreenVertices and Faces as a 3DS chunk image to "object.3ds" in
// the current directory, in the same way. The coordinates are copied bit for
// bit, except that a non-number is saved as 0 and an infinity as 2^31 with
// its sign, as the ASC text gives them: every saved coordinate is finite.
// An object of more than 65535 vertices or faces, beyond the format's 16-bit
// counts, is saved as several mesh objects (SavedObjects tells how many),
// leaving out the faces that name a vertex the object does not have; so is
// an object with a corner past 16 bits.
bool Write3dsObject(std::string* reason = nullptr);

// The "save obj." action: object.asc, then object.3ds (attempted whatever
// became of the first). True when both were saved; each file not saved
// prints one line on stderr, "quorvane: cannot save NAME: REASON". An object
// without faces replaces neither file: "cannot save object.asc and
// object.3ds: the object has no faces".
bool SaveObjectFiles();

// The writers' state.
struct ObjectSavingRecord {
    // The 3DS image of the last save; zero at start, reused by every save.
    uint8_t Save3dsBuffer[Save3dsBufferSize] = {};
    // The ASC text while a save builds it; null between saves.
    char* AscTextBuffer = nullptr;
    // The failures of the last SaveObjectFiles, "cannot save NAME: REASON" for
    // each, joined by "; "; empty when both were saved.
    char SaveReport[512] = {};
    // The mesh objects the last object.3ds was written as.
    uint32_t SavedObjects = 0;
};
extern ObjectSavingRecord ObjectSaving;
// Decimal digits of value at out; returns the position after them.
char* FormatUnsigned(uint32_t value, char* out);
// A coordinate at out (a minus sign goes into out[-1]); returns the position after it.
// The integer part, a point and one to six truncated fraction digits; a
// non-number is written as 0.0 and a magnitude of 2^31 or more (infinities
// included) as 2147483647.0 with its sign. At most 17 characters at out.
char* FormatCoordinate(float value, char* out);

// The writers' state as at process start: the 3DS image and the report zero,
// no ASC text.
void ResetObjectSaving();

}  // namespace quorvane
