#include "engine/base/sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The processor's SHA instructions: x86 and x86-64 with GCC or Clang, which compile them into a
// function of their own (its target attribute) so that the rest of the build keeps its flags.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace
{

constexpr std::array<uint32_t, 64> kRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// ---- The portable code: every round written out, the schedule kept in sixteen words.

inline uint32_t BigEndian(const uint8_t* p)
{
    // Compilers make this one load and one byte swap.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The rotations nested, so that each is one rotation of the one before (a copy fewer per rotation
// where the processor's rotation overwrites its operand).
inline uint32_t BigSigma0(uint32_t x)
{
    return std::rotr(std::rotr(std::rotr(x, 9) ^ x, 11) ^ x, 2); // x by 2, 13 and 22
}

inline uint32_t BigSigma1(uint32_t x)
{
    return std::rotr(std::rotr(std::rotr(x, 14) ^ x, 5) ^ x, 6); // x by 6, 11 and 25
}

inline uint32_t SmallSigma0(uint32_t x)
{
    return std::rotr(std::rotr(x, 11) ^ x, 7) ^ (x >> 3); // x by 7 and 18
}

inline uint32_t SmallSigma1(uint32_t x)
{
    return std::rotr(std::rotr(x, 2) ^ x, 17) ^ (x >> 10); // x by 17 and 19
}

// One round. The eight working variables stay where they are and change roles from round to
// round instead of moving: only the new e (into d) and the new a (into h) are written. The majority
// of a, b and c is b where a and b agree, else c; bc is b ^ c, which the round before had as its
// a ^ b.
[[gnu::always_inline]] inline void Round(uint32_t a, uint32_t b, [[maybe_unused]] uint32_t c,
                                         uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                                         uint32_t& h, uint32_t& bc, uint32_t constantAndWord)
{
    const uint32_t choice = g ^ (e & (f ^ g));
    const uint32_t ab = a ^ b;
    const uint32_t majority = b ^ (ab & bc);
    bc = ab;
    const uint32_t t1 = h + BigSigma1(e) + choice + constantAndWord;
    d += t1;
    h = t1 + BigSigma0(a) + majority;
}

// Rounds first..first+7. From round 16 on, each word of the schedule replaces, in place, the word
// sixteen rounds before it.
template <size_t first>
[[gnu::always_inline]] inline void EightRounds(uint32_t (&w)[16], uint32_t& a, uint32_t& b,
                                               uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f,
                                               uint32_t& g, uint32_t& h, uint32_t& bc)
{
    const auto word = [&w](size_t round) {
        const size_t i = round & 15;
        if (round >= 16)
        {
            w[i] += SmallSigma1(w[(i + 14) & 15]) + w[(i + 9) & 15] + SmallSigma0(w[(i + 1) & 15]);
        }
        return kRounds[round] + w[i];
    };
    Round(a, b, c, d, e, f, g, h, bc, word(first));
    Round(h, a, b, c, d, e, f, g, bc, word(first + 1));
    Round(g, h, a, b, c, d, e, f, bc, word(first + 2));
    Round(f, g, h, a, b, c, d, e, bc, word(first + 3));
    Round(e, f, g, h, a, b, c, d, bc, word(first + 4));
    Round(d, e, f, g, h, a, b, c, bc, word(first + 5));
    Round(c, d, e, f, g, h, a, b, bc, word(first + 6));
    Round(b, c, d, e, f, g, h, a, bc, word(first + 7));
}

void PortableBlocks(uint32_t* state, const uint8_t* blocks, size_t count)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; count > 0; --count, blocks += 64)
    {
        uint32_t w[16];
        for (size_t i = 0; i < 16; ++i)
        {
            w[i] = BigEndian(blocks + 4 * i);
        }
        uint32_t bc = b ^ c;
        EightRounds<0>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<8>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<16>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<24>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<32>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<40>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<48>(w, a, b, c, d, e, f, g, h, bc);
        EightRounds<56>(w, a, b, c, d, e, f, g, h, bc);
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
        a = state[0], b = state[1], c = state[2], d = state[3];
        e = state[4], f = state[5], g = state[6], h = state[7];
    }
}

#if defined(QUORVEL_SHA_X86)

// ---- The processor's SHA instructions. sha256rnds2 does two rounds on the state held as two
// registers, (a, b, e, f) and (c, d, g, h), each from its highest lane down; sha256msg1 and
// sha256msg2 make the next four words of the schedule from the sixteen before them.

bool ProcessorHasShaInstructions()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        return false;
    }
    const bool ssse3 = (ecx & (1u << 9)) != 0, sse41 = (ecx & (1u << 19)) != 0;
    if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    {
        return false;
    }
    return (ebx & (1u << 29)) != 0; // SHA
}

// On 32-bit x86 the caller's stack may be aligned to 4 bytes only (Windows): the function aligns
// its own for the registers it keeps there.
#if defined(__i386__)
#define QUORVEL_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define QUORVEL_ALIGN_STACK
#endif

__attribute__((target("sha,sse4.1"))) QUORVEL_ALIGN_STACK void ShaBlocks(uint32_t* state,
                                                                         const uint8_t* blocks,
                                                                         size_t count)
{
    // Each 32-bit word of a block is big-endian: reverse the bytes within each lane.
    const __m128i byteOrder = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    __m128i abef = _mm_set_epi32(int(state[0]), int(state[1]), int(state[4]), int(state[5]));
    __m128i cdgh = _mm_set_epi32(int(state[2]), int(state[3]), int(state[6]), int(state[7]));
    for (; count > 0; --count, blocks += 64)
    {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4]; // the schedule's last sixteen words, four to a register
#pragma GCC unroll 16
        for (size_t i = 0; i < 16; ++i)
        {
            __m128i& words = w[i & 3];
            if (i < 4)
            {
                const auto* from = reinterpret_cast<const __m128i*>(blocks + 16 * i);
                words = _mm_shuffle_epi8(_mm_loadu_si128(from), byteOrder);
            }
            else
            {
                // words: w[t-16..t-13]; the next register w[t-12..t-9]; then w[t-8..t-5] and
                // w[t-4..t-1], of which w[t-7..t-4] are taken.
                const __m128i& next = w[(i + 1) & 3];
                const __m128i& third = w[(i + 2) & 3];
                const __m128i& last = w[(i + 3) & 3];
                words = _mm_sha256msg1_epu32(words, next);
                words = _mm_add_epi32(words, _mm_alignr_epi8(last, third, 4));
                words = _mm_sha256msg2_epu32(words, last);
            }
            const auto* constants = reinterpret_cast<const __m128i*>(kRounds.data() + 4 * i);
            const __m128i sum = _mm_add_epi32(words, _mm_loadu_si128(constants));
            // Two rounds with the lower two sums, then two with the upper two; each time the old
            // (a, b, e, f) becomes the new (c, d, g, h).
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0e));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    alignas(16) uint32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), abef);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), cdgh);
    state[0] = lanes[3], state[1] = lanes[2], state[4] = lanes[1], state[5] = lanes[0];
    state[2] = lanes[7], state[3] = lanes[6], state[6] = lanes[5], state[7] = lanes[4];
}

#endif

bool HasProcessorInstructions()
{
#if defined(QUORVEL_SHA_X86)
    static const bool has = ProcessorHasShaInstructions();
    return has;
#else
    return false;
#endif
}

} // namespace

Sha256::Sha256(Code code)
    : m_blocks(PortableBlocks), m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
#if defined(QUORVEL_SHA_X86)
    if (code == Code::Fastest && HasProcessorInstructions())
    {
        m_blocks = ShaBlocks;
    }
#else
    (void)code;
#endif
}

bool Sha256::ProcessorInstructions()
{
    return HasProcessorInstructions();
}

void Sha256::Add(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t size = bytes.size();
    m_length += size;
    if (m_buffered > 0)
    {
        const size_t take = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        size -= take;
        if (m_buffered < m_buffer.size())
        {
            return;
        }
        m_blocks(m_state.data(), m_buffer.data(), 1);
        m_buffered = 0;
    }
    if (size >= 64)
    {
        m_blocks(m_state.data(), data, size / 64);
        data += size / 64 * 64;
        size %= 64;
    }
    if (size > 0)
    {
        std::memcpy(m_buffer.data(), data, size);
    }
    m_buffered = size;
}

std::array<uint8_t, 32> Sha256::Finish()
{
    // The padding: one bit, zeros up to 8 bytes short of a block's end, the length in bits.
    m_buffer[m_buffered++] = 0x80;
    if (m_buffered > 56)
    {
        std::fill(m_buffer.begin() + m_buffered, m_buffer.end(), uint8_t(0));
        m_blocks(m_state.data(), m_buffer.data(), 1);
        m_buffered = 0;
    }
    std::fill(m_buffer.begin() + m_buffered, m_buffer.begin() + 56, uint8_t(0));
    const uint64_t bits = m_length * 8;
    for (size_t i = 0; i < 8; ++i)
    {
        m_buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    }
    m_blocks(m_state.data(), m_buffer.data(), 1);
    m_buffered = 0;
    std::array<uint8_t, 32> digest;
    for (size_t i = 0; i < 8; ++i)
    {
        for (size_t b = 0; b < 4; ++b)
        {
            digest[i * 4 + b] = static_cast<uint8_t>(m_state[i] >> (24 - 8 * b));
        }
    }
    return digest;
}

std::string Sha256::Hex(const std::array<uint8_t, 32>& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (size_t i = 0; i < digest.size(); ++i)
    {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

std::string Sha256::HexOf(std::string_view bytes)
{
    Sha256 hash;
    hash.Add(bytes);
    return Hex(hash.Finish());
}
