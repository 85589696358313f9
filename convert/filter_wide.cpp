#include "convert/filter_wide.h"

#ifdef EOLKIT_WIDE_FILTER

#include <cstdint>
#include <immintrin.h>

// Only these functions use the instructions; the rest of the program runs on any x86-64.
#define EOLKIT_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt")))

namespace eolkit {

namespace {

// The bits of the first count bytes of a step (all 64 for a count of 64).
EOLKIT_WIDE std::uint64_t first_bytes(std::size_t count)
{
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count));
}

EOLKIT_WIDE std::size_t bits_in(std::uint64_t bits)
{
    return static_cast<std::size_t>(_mm_popcnt_u64(bits));
}

} // namespace

bool wide_filter_runs_here()
{
    // These include the system's saving of the wide registers.
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2")
           && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

// Each step of 64 bytes keeps what is no CR, compressed to the front of a register, which goes
// out whole while the room has 64 bytes and the rest of it is written over by the next step.
// The steps where the run or the room ends take what fits, under masks, which cost half again
// as much as plain loads and stores.
EOLKIT_WIDE FilteredRun filter_wide_drop_cr(const unsigned char* in, std::size_t size, unsigned char* out,
                                            std::size_t room)
{
    const __m512i cr = _mm512_set1_epi8('\r');
    std::size_t read = 0;
    std::size_t written = 0;
    while (size - read >= 64 && room - written >= 64) {
        __m512i bytes = _mm512_loadu_si512(in + read);
        std::uint64_t kept = _mm512_cmpneq_epi8_mask(bytes, cr);
        _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(kept, bytes));
        read += 64;
        written += bits_in(kept);
    }
    while (read < size) {
        std::size_t step = size - read < 64 ? size - read : 64;
        __m512i bytes = _mm512_maskz_loadu_epi8(first_bytes(step), in + read);
        std::uint64_t kept = _mm512_mask_cmpneq_epi8_mask(first_bytes(step), bytes, cr);
        std::size_t count = bits_in(kept);
        bool room_ends = count >= room - written;
        if (room_ends) {
            // The room ends at a kept byte of this step: the CRs after it are the next room's,
            // and with no room left not even a CR is taken.
            count = room - written;
            if (count == 0)
                break;
            kept = _pdep_u64(first_bytes(count), kept);
            step = 64 - static_cast<std::size_t>(__builtin_clzll(kept));
        }
        _mm512_mask_storeu_epi8(out + written, first_bytes(count), _mm512_maskz_compress_epi8(kept, bytes));
        read += step;
        written += count;
        if (room_ends)
            break;
    }
    return {read, written};
}

} // namespace eolkit

#endif
