// Lane types: one 32-bit integer (Lanes1), four in an SSE register (Lanes4)
// and eight in an AVX2 register (Lanes8), with one set of operations, so
// that an attribute rule or a walk is written once and reads like its
// formula. All integer arithmetic wraps (two's complement), lane by lane.
//
//   a + b, a - b, a & b    lane by lane
//   a * n                  every lane times the plain count n (n rows...)
//   Fixed8Of(a)            plain values to 24.8 (times 256)
//   PlainSteps(f, t, n)    ((t - f) x 256) / n, truncated toward zero
//   FixedSteps(l, r, n)    (r - l) / n, truncated toward zero
//   RoundedProducts(a, f)  float(a) x f, to the nearest (ties to even)
//   RoundedQuotients(a, d) float(a) / d, to the nearest (ties to even)
//   a.First(), a.Lane<K>() the value of one lane
//   a.WithFirst(v)         a with lane 0 replaced by v
//   PerAttribute<L>(g, f)  lane j of group g holds f(g x Width + j)
//
// Width 1 is the scalar twin: the same operations on a plain value, the
// quotients by the processor's division. Every Lanes8 operation carries the
// avx2 target and runs only where the processor has AVX2 (PixelLoops.h). The
// shared templates (rules, edges, the walk) carry no target, so a function
// that runs them on Lanes8 has the avx2 target and gnu::flatten: everything
// is then inlined under that target, and no Lanes8 value crosses a call
// between code with and without AVX. Those templates are forced inline
// (gnu::always_inline, lambdas included, or a Debug build would call them)
// and take lane values by reference: GCC notes a Lanes8 parameter of a
// function without the target ("the ABI for passing parameters with 32-byte
// alignment has changed"), and the build fails on that note
// (scripts/no-abi-note.sh).
#pragma once
#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace quorvane {

using Fixed8 = int32_t;   // 24.8: the value times 256
using Fixed16 = int32_t;  // 16.16: the value times 65536

// Two's-complement arithmetic that wraps on purpose (signed overflow would be
// undefined): a long left clip or a wild corner may take a value round.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The 64-bit product of a and b, its low 32 bits.
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(a) * b));
}
inline Fixed8 ToFixed8(int32_t value) { return WrapMul(value, 256); }
// A 24.8 value to whole units, rounding toward minus infinity.
inline int32_t Fixed8Floor(Fixed8 value) { return value >> 8; }

// numerator / count truncated toward zero, for count > 0, wrapped to 32
// bits. (One 64-bit division: measured no slower here than a 32-bit one
// behind a range test, or than a shared floating-point reciprocal.)
inline int32_t TruncatedQuotient(int64_t numerator, int32_t count) {
    return static_cast<int32_t>(static_cast<uint64_t>(numerator / count));
}
// ((to - from) x 256) / count, truncated toward zero, for count > 0: the step
// of an attribute from one plain value to another over count rows or pixels.
// The difference is formed in 64 bits, so corners far apart do not wrap.
inline Fixed8 PlainStep(int32_t from, int32_t to, int32_t count) {
    return TruncatedQuotient((static_cast<int64_t>(to) - from) * 256, count);
}
// (to - from) / count, truncated toward zero, for 24.8 ends and count > 0.
inline Fixed8 FixedStep(Fixed8 from, Fixed8 to, int32_t count) {
    return TruncatedQuotient(static_cast<int64_t>(to) - from, count);
}

// The nearest 32-bit integer, ties to even; a non-finite value or one out of
// range gives INT32_MIN, as the processor's conversion does.
inline int32_t NearestInt32(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::nearbyint(value));
}

// The largest count whose quotients the wide lanes form with a double
// reciprocal; larger counts take the 64-bit division lane by lane.
constexpr int32_t PackedCountMax = 2048;

// 1.0 / d in double precision for d = 1..PackedCountMax (entry 0 unused):
// a load instead of a division at the start of every row and edge.
struct ReciprocalTableRecord {
    double Of[PackedCountMax + 1];
};
constexpr ReciprocalTableRecord MakeReciprocalTable() {
    ReciprocalTableRecord table{};
    for (int32_t d = 1; d <= PackedCountMax; ++d) {
        table.Of[d] = 1.0 / d;
    }
    return table;
}
inline constexpr ReciprocalTableRecord Reciprocals = MakeReciprocalTable();

// ---------------------------------------------------------------------------
// One lane.

struct Lanes1 {
    static constexpr int Width = 1;
    int32_t v;

    static Lanes1 Zero() { return {0}; }
    static Lanes1 All(int32_t value) { return {value}; }
    int32_t First() const { return v; }
    template <int K>
    int32_t Lane() const {
        static_assert(K == 0);
        return v;
    }
    Lanes1 WithFirst(int32_t value) const { return {value}; }
    friend Lanes1 operator+(Lanes1 a, Lanes1 b) { return {WrapAdd(a.v, b.v)}; }
    friend Lanes1 operator-(Lanes1 a, Lanes1 b) { return {WrapSub(a.v, b.v)}; }
    friend Lanes1 operator&(Lanes1 a, Lanes1 b) { return {a.v & b.v}; }
    friend Lanes1 operator*(Lanes1 a, int32_t n) { return {WrapMul(a.v, n)}; }
};
inline Lanes1 Fixed8Of(Lanes1 a) { return {ToFixed8(a.v)}; }
inline Lanes1 PlainSteps(Lanes1 from, Lanes1 to, int32_t count) { return {PlainStep(from.v, to.v, count)}; }
inline Lanes1 FixedSteps(Lanes1 left, Lanes1 right, int32_t count) { return {FixedStep(left.v, right.v, count)}; }
inline Lanes1 RoundedProducts(Lanes1 a, float factor) { return {NearestInt32(static_cast<float>(a.v) * factor)}; }
inline Lanes1 RoundedQuotients(Lanes1 a, float divisor) { return {NearestInt32(static_cast<float>(a.v) / divisor)}; }

// ---------------------------------------------------------------------------
// Four lanes (SSE4.1).

struct Lanes4 {
    static constexpr int Width = 4;
    __m128i v;

    Lanes4() = default;
    Lanes4(__m128i value) : v(value) {}
    operator __m128i() const { return v; }

    static Lanes4 Zero() { return _mm_setzero_si128(); }
    static Lanes4 All(int32_t value) { return _mm_set1_epi32(value); }
    int32_t First() const { return _mm_cvtsi128_si32(v); }
    template <int K>
    int32_t Lane() const {
        return _mm_extract_epi32(v, K);
    }
    Lanes4 WithFirst(int32_t value) const { return _mm_insert_epi32(v, value, 0); }
    friend Lanes4 operator+(Lanes4 a, Lanes4 b) { return _mm_add_epi32(a.v, b.v); }
    friend Lanes4 operator-(Lanes4 a, Lanes4 b) { return _mm_sub_epi32(a.v, b.v); }
    friend Lanes4 operator&(Lanes4 a, Lanes4 b) { return _mm_and_si128(a.v, b.v); }
    friend Lanes4 operator*(Lanes4 a, int32_t n) { return _mm_mullo_epi32(a.v, _mm_set1_epi32(n)); }
    friend Lanes4 operator|(Lanes4 a, Lanes4 b) { return _mm_or_si128(a.v, b.v); }
    friend Lanes4 operator^(Lanes4 a, Lanes4 b) { return _mm_xor_si128(a.v, b.v); }
    friend Lanes4 operator>(Lanes4 a, Lanes4 b) { return _mm_cmpgt_epi32(a.v, b.v); }
    // True when some lane has its sign bit set.
    bool AnySign() const { return _mm_movemask_ps(_mm_castsi128_ps(v)) != 0; }
    void Store(int32_t* to) const { _mm_store_si128(reinterpret_cast<__m128i*>(to), v); }
    static Lanes4 Load(const int32_t* from) { return _mm_load_si128(reinterpret_cast<const __m128i*>(from)); }
    static Lanes4 LoadUnaligned(const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); }
    void StoreUnaligned(void* to) const { _mm_storeu_si128(static_cast<__m128i*>(to), v); }
    // True when every lane has its sign bit set.
    bool AllSigns() const { return _mm_movemask_ps(_mm_castsi128_ps(v)) == 0xF; }
    // Lane by lane, a where mask is set, else b.
    static Lanes4 Select(Lanes4 mask, Lanes4 a, Lanes4 b) { return _mm_blendv_epi8(b, a, mask); }
    // 0, 1, 2, 3; and the mask of the first n lanes (all for n >= 4).
    static Lanes4 Indices() { return _mm_setr_epi32(0, 1, 2, 3); }
    static Lanes4 FirstLanes(int32_t n) { return _mm_cmpgt_epi32(_mm_set1_epi32(n), Indices()); }
};
inline Lanes4 Fixed8Of(Lanes4 a) { return _mm_slli_epi32(a.v, 8); }

// trunc(n_k / d) for four 32-bit numerators and 1 <= d <= PackedCountMax,
// given reciprocal = 1.0 / d. The product n x (1 / d) in double precision is
// within |n / d| x 2^-52 < 2^-21 of n / d; a quotient that is not whole lies
// at least 1 / d >= 2^-11 from the next whole number, so moving the product
// 2^-12 away from zero before the truncation gives the exact quotient in
// both cases, that of a whole quotient included.
inline __m128i TruncatedQuotients(__m128i numerators, __m128d reciprocal) {
    const __m128d bias = _mm_set1_pd(1.0 / 4096);
    const __m128d signBit = _mm_set1_pd(-0.0);
    const auto half = [&](__m128d n) {
        const __m128d p = _mm_mul_pd(n, reciprocal);
        return _mm_cvttpd_epi32(_mm_add_pd(p, _mm_or_pd(_mm_and_pd(p, signBit), bias)));
    };
    return _mm_unpacklo_epi64(half(_mm_cvtepi32_pd(numerators)),
                              half(_mm_cvtepi32_pd(_mm_unpackhi_epi64(numerators, numerators))));
}

[[gnu::always_inline]] inline Lanes4 TruncatedQuotients(Lanes4 numerators, double reciprocal) {
    return TruncatedQuotients(numerators.v, _mm_set1_pd(reciprocal));
}

// The same four quotients with the four products in one AVX register: the
// same operations on each lane, so the same results, in half the
// instructions.
[[gnu::target("avx2")]] inline __m128i TruncatedQuotients4Avx(__m128i numerators, double reciprocal) {
    const __m256d p = _mm256_mul_pd(_mm256_cvtepi32_pd(numerators), _mm256_set1_pd(reciprocal));
    const __m256d away = _mm256_or_pd(_mm256_and_pd(p, _mm256_set1_pd(-0.0)), _mm256_set1_pd(1.0 / 4096));
    return _mm256_cvttpd_epi32(_mm256_add_pd(p, away));
}

// NearestInt32 of each lane: the processor's conversion (ties to even in the
// default rounding mode; INT32_MIN for a non-finite or out-of-range value).
inline __m128i NearestInt32s(__m128 values) { return _mm_cvtps_epi32(values); }
inline Lanes4 RoundedProducts(Lanes4 a, float factor) {
    return NearestInt32s(_mm_mul_ps(_mm_cvtepi32_ps(a), _mm_set1_ps(factor)));
}
inline Lanes4 RoundedQuotients(Lanes4 a, float divisor) {
    return NearestInt32s(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_set1_ps(divisor)));
}

// ---------------------------------------------------------------------------
// Eight lanes (AVX2).

struct Lanes8 {
    static constexpr int Width = 8;
    __m256i v;

    Lanes8() = default;
    [[gnu::target("avx2")]] Lanes8(__m256i value) : v(value) {}
    [[gnu::target("avx2")]] Lanes8(Lanes4 low, Lanes4 high) : v(_mm256_set_m128i(high, low)) {}
    [[gnu::target("avx2")]] operator __m256i() const { return v; }

    [[gnu::target("avx2")]] static Lanes8 Zero() { return _mm256_setzero_si256(); }
    [[gnu::target("avx2")]] static Lanes8 All(int32_t value) { return _mm256_set1_epi32(value); }
    [[gnu::target("avx2")]] int32_t First() const { return _mm256_cvtsi256_si32(v); }
    template <int K>
    [[gnu::target("avx2")]] int32_t Lane() const {
        return _mm256_extract_epi32(v, K);
    }
    [[gnu::target("avx2")]] Lanes8 WithFirst(int32_t value) const {
        return _mm256_blend_epi32(v, _mm256_castsi128_si256(_mm_cvtsi32_si128(value)), 1);
    }
    [[gnu::target("avx2")]] friend Lanes8 operator+(Lanes8 a, Lanes8 b) { return _mm256_add_epi32(a.v, b.v); }
    [[gnu::target("avx2")]] friend Lanes8 operator-(Lanes8 a, Lanes8 b) { return _mm256_sub_epi32(a.v, b.v); }
    [[gnu::target("avx2")]] friend Lanes8 operator&(Lanes8 a, Lanes8 b) { return _mm256_and_si256(a.v, b.v); }
    [[gnu::target("avx2")]] friend Lanes8 operator*(Lanes8 a, int32_t n) {
        return _mm256_mullo_epi32(a.v, _mm256_set1_epi32(n));
    }
    [[gnu::target("avx2")]] friend Lanes8 operator|(Lanes8 a, Lanes8 b) { return _mm256_or_si256(a.v, b.v); }
    [[gnu::target("avx2")]] friend Lanes8 operator^(Lanes8 a, Lanes8 b) { return _mm256_xor_si256(a.v, b.v); }
    [[gnu::target("avx2")]] friend Lanes8 operator>(Lanes8 a, Lanes8 b) { return _mm256_cmpgt_epi32(a.v, b.v); }
    [[gnu::target("avx2")]] bool AnySign() const { return _mm256_movemask_ps(_mm256_castsi256_ps(v)) != 0; }
    [[gnu::target("avx2")]] void Store(int32_t* to) const { _mm256_store_si256(reinterpret_cast<__m256i*>(to), v); }
    [[gnu::target("avx2")]] static Lanes8 Load(const int32_t* from) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(from));
    }
    [[gnu::target("avx2")]] static Lanes8 LoadUnaligned(const void* from) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(from));
    }
    [[gnu::target("avx2")]] void StoreUnaligned(void* to) const { _mm256_storeu_si256(static_cast<__m256i*>(to), v); }
    [[gnu::target("avx2")]] bool AllSigns() const { return _mm256_movemask_ps(_mm256_castsi256_ps(v)) == 0xFF; }
    [[gnu::target("avx2")]] static Lanes8 Select(Lanes8 mask, Lanes8 a, Lanes8 b) {
        return _mm256_blendv_epi8(b, a, mask);
    }
    // 0, 1, ..., 7; the mask of the first n lanes (all for n >= 8); lanes 0..3.
    [[gnu::target("avx2")]] static Lanes8 Indices() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    [[gnu::target("avx2")]] static Lanes8 FirstLanes(int32_t n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), Indices());
    }
    [[gnu::target("avx2")]] Lanes4 Low() const { return _mm256_castsi256_si128(v); }
};
[[gnu::target("avx2")]] inline Lanes8 Fixed8Of(Lanes8 a) { return _mm256_slli_epi32(a.v, 8); }

// TruncatedQuotients of eight numerators: the same operations lane by lane.
[[gnu::target("avx2")]] inline __m256i TruncatedQuotients8(__m256i numerators, __m256d reciprocal) {
    const __m256d bias = _mm256_set1_pd(1.0 / 4096);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const auto half = [&](__m128i n) __attribute__((target("avx2"))) {
        const __m256d p = _mm256_mul_pd(_mm256_cvtepi32_pd(n), reciprocal);
        return _mm256_cvttpd_epi32(_mm256_add_pd(p, _mm256_or_pd(_mm256_and_pd(p, signBit), bias)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(half(_mm256_castsi256_si128(numerators))),
                                   half(_mm256_extracti128_si256(numerators, 1)), 1);
}

[[gnu::target("avx2")]] inline Lanes8 TruncatedQuotients(Lanes8 numerators, double reciprocal) {
    return TruncatedQuotients8(numerators.v, _mm256_set1_pd(reciprocal));
}

[[gnu::target("avx2")]] inline Lanes8 RoundedProducts(Lanes8 a, float factor) {
    return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(factor)));
}
[[gnu::target("avx2")]] inline Lanes8 RoundedQuotients(Lanes8 a, float divisor) {
    return _mm256_cvtps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(divisor)));
}

// ---------------------------------------------------------------------------
// Quotients of the wide lanes.

// f(a_k, b_k) of each lane k: the slow path of the wide quotients.
template <typename L, typename F>
[[gnu::always_inline]] inline L LaneByLane(const L& a, const L& b, F&& f) {
    alignas(sizeof(L)) int32_t x[L::Width], y[L::Width], q[L::Width];
    a.Store(x);
    b.Store(y);
    for (int k = 0; k < L::Width; ++k) {
        q[k] = f(x[k], y[k]);
    }
    return L::Load(q);
}

// The truncated quotients of the wide steps: TruncatedQuotients by default;
// a fill under the avx2 target may hand its four lanes to
// TruncatedQuotients4Avx instead (same results).
struct PlainQuotients {
    template <typename L>
    [[gnu::always_inline]] L operator()(const L& numerators, double reciprocal) const {
        return TruncatedQuotients(numerators, reciprocal);
    }
};
struct AvxQuotients {
    [[gnu::target("avx2")]] Lanes4 operator()(Lanes4 numerators, double reciprocal) const {
        return TruncatedQuotients4Avx(numerators, reciprocal);
    }
};

// FixedStep of each lane of Lanes4 or Lanes8. Ends whose difference leaves
// 32 bits, or a count past PackedCountMax, take the 64-bit division lane by
// lane.
template <typename L, typename Quotients = PlainQuotients>
[[gnu::always_inline]] inline L WideFixedSteps(const L& left, const L& right, int32_t count, Quotients quotients = {}) {
    const L difference = right - left;
    // Signed overflow of right - left: the operands' signs differ and the
    // result's sign is not right's.
    if (count > PackedCountMax || ((right ^ left) & (right ^ difference)).AnySign()) [[unlikely]] {
        return LaneByLane(left, right, [count](int32_t l, int32_t r) { return FixedStep(l, r, count); });
    }
    return quotients(difference, Reciprocals.Of[count]);
}

// PlainStep of each lane of Lanes4 or Lanes8.
template <typename L, typename Quotients = PlainQuotients>
[[gnu::always_inline]] inline L WidePlainSteps(const L& from, const L& to, int32_t count, Quotients quotients = {}) {
    const L difference = to - from;
    // Plain values come from 16-bit corners; larger differences (and their
    // products by 256) take the 64-bit division.
    const L limit = L::All(1 << 22);
    if (count > PackedCountMax || ((difference > limit) | (L::All(-(1 << 22)) > difference)).AnySign()) [[unlikely]] {
        return LaneByLane(from, to, [count](int32_t f, int32_t t) { return PlainStep(f, t, count); });
    }
    return quotients(Fixed8Of(difference), Reciprocals.Of[count]);
}

inline Lanes4 FixedSteps(Lanes4 left, Lanes4 right, int32_t count) { return WideFixedSteps(left, right, count); }
inline Lanes4 PlainSteps(Lanes4 from, Lanes4 to, int32_t count) { return WidePlainSteps(from, to, count); }
[[gnu::target("avx2")]] inline Lanes8 FixedSteps(Lanes8 left, Lanes8 right, int32_t count) {
    return WideFixedSteps(left, right, count);
}
[[gnu::target("avx2")]] inline Lanes8 PlainSteps(Lanes8 from, Lanes8 to, int32_t count) {
    return WidePlainSteps(from, to, count);
}

// ---------------------------------------------------------------------------

// Lanes of group g of a set of attributes: lane j holds f(g x Width + j),
// attribute indices past the last giving whatever f gives. With g and f
// constant after inlining, a constant.
template <typename L, typename F>
[[gnu::always_inline]] inline L PerAttribute(int g, F&& f) {
    if constexpr (L::Width == 1) {
        return {f(g)};
    } else if constexpr (L::Width == 4) {
        return _mm_setr_epi32(f(4 * g), f(4 * g + 1), f(4 * g + 2), f(4 * g + 3));
    } else {
        return L(PerAttribute<Lanes4>(2 * g, f), PerAttribute<Lanes4>(2 * g + 1, f));
    }
}

}  // namespace quorvane
