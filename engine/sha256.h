// SHA-256 (FIPS 180-4), in portable C++: the hash the journal keeps of every file a run wrote,
// so that an undo puts a file's old content back only where the file still holds exactly what
// the run wrote. A cryptographic hash, so that no edit made since can pass for the run's content
// by chance or by design.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256
{
public:
    Sha256();

    void Add(std::string_view bytes);
    // The digest of everything added; the object is then spent.
    std::array<uint8_t, 32> Finish();

    // The digest as 64 small hexadecimal digits.
    static std::string Hex(const std::array<uint8_t, 32>& digest);
    static std::string HexOf(std::string_view bytes);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0; // bytes added
};
