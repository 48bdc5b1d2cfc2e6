// Numbers and words read straight from a text file's bytes, for the text
// readers (OBJ, ASCII STL, ASCII PLY): no stream, no copy, no locale, and
// never a byte past the end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvane {

// A cursor over [At, End).
struct TextCursor {
    const char* At;
    const char* End;
};

// Spaces and tabs (and \r, \v, \f) only: the end of the line stays.
inline void SkipBlanks(TextCursor& t) {
    while (t.At < t.End && (*t.At == ' ' || *t.At == '\t' || *t.At == '\r' || *t.At == '\v' || *t.At == '\f')) ++t.At;
}

// Every kind of white space, line ends included.
inline void SkipSpace(TextCursor& t) {
    while (t.At < t.End && (*t.At == ' ' || (*t.At >= '\t' && *t.At <= '\r'))) ++t.At;
}

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Past the next '\n' (or to the end).
void SkipLine(TextCursor& t);

// A number at the cursor (after blanks) as strtof reads it: [+-] digits
// [. digits] [e [+-] digits], or inf, infinity, nan; the cursor moves past
// it. False, and the cursor where it was, when there is none or the word
// goes on with something that is no part of a number. Ordinary numbers (up
// to 19 significant digits, exponents within 10^22) take a fast path whose
// float is strtof's to the bit; the rest go to the library's exact reader.
bool ParseFloat(TextCursor& t, float& value);

// The same number to double precision (a PLY's double properties).
bool ParseDouble(TextCursor& t, double& value);

// A decimal integer at the cursor (after blanks), [+-] digits, that fits 64
// bits; the cursor moves past it. False as for ParseFloat.
bool ParseInteger(TextCursor& t, int64_t& value);

// The word (non-space bytes) at the cursor after blanks, moving past it;
// empty at the end of the line.
struct TextWord {
    const char* Begin;
    size_t Size;
    bool Is(const char* word) const;
};
TextWord NextWord(TextCursor& t);

}  // namespace quorvane
