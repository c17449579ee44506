#pragma once
// The listing of one group of 64 bytes' marks as offsets, by one compress of the
// offsets 0 to 63 (AVX-512 VBMI2): the readers' listers of line starts and ends
// share it.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace Pellory::LineMarks {

// The offsets 0 to 63, a byte each, to be loaded once before the groups are listed.
alignas(64) inline constexpr unsigned char GroupOffsets[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// (GCC 12 takes the intrinsics' undefined start values for uninitialised ones.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// base plus the offset of each bit of bits, in order, at out; answers their count.
// offsets holds GroupOffsets. Sixteen offsets are written at a time, so out must
// have room for the count rounded up to a multiple of 16 (at most 16 more).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"), always_inline)) inline std::size_t
ListGroup(std::uint64_t bits, std::uint32_t base, __m512i offsets, std::uint32_t* out)
{
    const __m512i gathered = _mm512_maskz_compress_epi8(bits, offsets);
    const __m512i bases = _mm512_set1_epi32(static_cast<int>(base));
    _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(gathered)), bases));
    const auto count = static_cast<std::size_t>(_mm_popcnt_u64(bits));
    if (count > 16) [[unlikely]] {
        _mm512_storeu_si512(out + 16,
                            _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(gathered, 1)), bases));
        if (count > 32)
            _mm512_storeu_si512(out + 32,
                                _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(gathered, 2)), bases));
        if (count > 48)
            _mm512_storeu_si512(out + 48,
                                _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(gathered, 3)), bases));
    }
    return count;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace Pellory::LineMarks
#endif
