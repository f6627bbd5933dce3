// SHA-256 (FIPS 180-4): the hash the journal keeps of every file a run wrote, so that an undo
// puts a file's old content back only where the file still holds exactly what the run wrote. A
// cryptographic hash, so that no edit made since can pass for the run's content by chance or by
// design. The journal hashes every rewritten file, so the blocks go through the processor's SHA
// instructions where it has them (x86 and x86-64), and through unrolled portable C++ elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256
{
public:
    // Which code hashes the blocks: the fastest this processor runs, or the portable C++ (which
    // the tests hold against the other).
    enum class Code
    {
        Fastest,
        Portable
    };

    explicit Sha256(Code code = Code::Fastest);

    void Add(std::string_view bytes);
    // The digest of everything added; the object is then spent.
    std::array<uint8_t, 32> Finish();

    // The digest as 64 small hexadecimal digits.
    static std::string Hex(const std::array<uint8_t, 32>& digest);
    static std::string HexOf(std::string_view bytes);

    // Whether Code::Fastest is the processor's SHA instructions on this machine.
    static bool ProcessorInstructions();

private:
    // Hashes `count` blocks of 64 bytes into the state.
    using Blocks = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);

    Blocks m_blocks;
    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0; // bytes added
};
