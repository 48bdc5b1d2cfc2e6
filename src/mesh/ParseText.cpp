#include "mesh/ParseText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace quorvane {

namespace {

// Powers of ten that doubles hold exactly.
constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The end of the word that begins at the cursor.
const char* WordEnd(const char* at, const char* end) {
    while (at < end && !IsSpace(*at)) ++at;
    return at;
}

// The plain decimal of [begin, end) as the exact double it rounds to, when
// it takes the fast path: at most 19 significant digits whose integer fits
// 53 bits, times a power of ten below 10^23. Both are exact as doubles and
// one multiplication or division rounds correctly. False otherwise (also
// for anything that is not all number).
bool FastDecimal(const char* begin, const char* end, double& value) {
    const char* p = begin;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t mantissa = 0;
    int digits = 0;     // significant digits taken
    int exponent = 0;   // of ten, for the digits taken
    bool any = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        any = true;
        if (mantissa == 0 && *p == '0') continue;
        if (++digits > 19) return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            any = true;
            if (mantissa == 0 && *p == '0') {
                --exponent;
                continue;
            }
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            --exponent;
        }
    }
    if (!any) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool down = false;
        if (p < end && (*p == '+' || *p == '-')) down = *p++ == '-';
        if (p == end || *p < '0' || *p > '9') return false;
        int e = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (e > 10000) return false;  // far beyond any float: the exact reader's
            e = e * 10 + (*p - '0');
        }
        exponent += down ? -e : e;
    }
    if (p != end) return false;
    if (mantissa > (uint64_t{1} << 53)) return false;
    double d = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (exponent < -22 || exponent > 22) return false;
        d = exponent < 0 ? d / ExactPowers[-exponent] : d * ExactPowers[exponent];
    }
    value = negative ? -d : d;
    return true;
}

// The double of the fast path as the float strtof gives: the double is the
// decimal correctly rounded, so rounding it again to float goes wrong only
// when it lies exactly halfway between two floats (a float's midpoint has
// 25 significant bits, a double holds it, and none lies between the
// decimal and its double). Those, and results outside the normal floats,
// are left to the exact reader.
bool FloatOfDouble(double d, float& value) {
    const double magnitude = std::fabs(d);
    if (magnitude == 0) {
        value = static_cast<float>(d);
        return true;
    }
    if (!(magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max())) return false;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    if ((bits & ((uint64_t{1} << 29) - 1)) == (uint64_t{1} << 28)) return false;
    value = static_cast<float>(d);
    return true;
}

// The exact reader: std::from_chars, which reads no leading '+' and leaves
// out-of-range values alone, where strtof gives infinity or zero.
template <typename T>
bool ExactNumber(const char* begin, const char* end, T& value) {
    const char* p = begin;
    bool negative = false;
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-') return false;
    } else if (p < end && *p == '-') {
        negative = true;
    }
    T parsed{};
    const std::from_chars_result r = std::from_chars(p, end, parsed, std::chars_format::general);
    if (r.ptr != end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: the decimal's order of magnitude says
        // which (its integer digits, or the zeros after its point, and the
        // exponent).
        const char* q = p + (p < end && *p == '-');
        long order = 0;
        while (q < end && *q == '0') ++q;
        for (; q < end && *q >= '0' && *q <= '9'; ++q) ++order;
        if (order == 0 && q < end && *q == '.') {
            for (++q; q < end && *q == '0'; ++q) --order;
        }
        while (q < end && *q != 'e' && *q != 'E') ++q;
        if (q < end) {
            ++q;
            const bool down = q < end && *q == '-';
            if (q < end && (*q == '+' || *q == '-')) ++q;
            long e = 0;
            for (; q < end && *q >= '0' && *q <= '9'; ++q) e = std::min(e * 10 + (*q - '0'), 1000000L);
            order += down ? -e : e;
        }
        const bool large = order > 0;
        value = large ? std::numeric_limits<T>::infinity() : T(0);
        if (negative) value = -value;
        return true;
    }
    if (r.ec != std::errc()) return false;
    value = parsed;
    return true;
}

}  // namespace

void SkipLine(TextCursor& t) {
    const void* newline = std::memchr(t.At, '\n', static_cast<size_t>(t.End - t.At));
    t.At = newline == nullptr ? t.End : static_cast<const char*>(newline) + 1;
}

bool ParseFloat(TextCursor& t, float& value) {
    SkipBlanks(t);
    const char* end = WordEnd(t.At, t.End);
    if (end == t.At) return false;
    double d;
    if (FastDecimal(t.At, end, d) && FloatOfDouble(d, value)) {
        t.At = end;
        return true;
    }
    if (!ExactNumber(t.At, end, value)) return false;
    t.At = end;
    return true;
}

bool ParseDouble(TextCursor& t, double& value) {
    SkipBlanks(t);
    const char* end = WordEnd(t.At, t.End);
    if (end == t.At) return false;
    if (FastDecimal(t.At, end, value) || ExactNumber(t.At, end, value)) {
        t.At = end;
        return true;
    }
    return false;
}

bool ParseInteger(TextCursor& t, int64_t& value) {
    SkipBlanks(t);
    const char* p = t.At;
    bool negative = false;
    if (p < t.End && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* digits = p;
    uint64_t n = 0;
    for (; p < t.End && *p >= '0' && *p <= '9'; ++p) {
        if (p - digits >= 18) return false;  // beyond any count or index we take
        n = n * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (p == digits) return false;
    value = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    t.At = p;
    return true;
}

bool TextWord::Is(const char* word) const {
    const size_t n = std::strlen(word);
    return n == Size && std::memcmp(Begin, word, n) == 0;
}

TextWord NextWord(TextCursor& t) {
    SkipBlanks(t);
    const char* begin = t.At;
    while (t.At < t.End && !IsSpace(*t.At)) ++t.At;
    return TextWord{begin, static_cast<size_t>(t.At - begin)};
}

}  // namespace quorvane
