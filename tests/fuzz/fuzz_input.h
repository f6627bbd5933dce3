// Turns a fuzzer's bytes into texts, options and file content, and reports a difference from the
// reference loudly enough for the fuzzer to keep the input.
#pragma once

#include "tests/reference/reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing
{

class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t Byte() { return m_used < m_size ? m_data[m_used++] : 0; }

    // A text of at most `maxLength` characters: one byte each, most of them as they are, the
    // top few standing for characters with no single-byte form (surrogates included).
    std::u16string Text(size_t maxLength)
    {
        const size_t length = Byte() % (maxLength + 1);
        std::u16string text;
        for (size_t i = 0; i < length && m_used < m_size; ++i)
        {
            const uint8_t b = Byte();
            if (b == 0xFF)
            {
                text += char16_t(0xD800);
            }
            else if (b == 0xFE)
            {
                text += char16_t(0xDC80);
            }
            else if (b >= 0xF8)
            {
                text += static_cast<char16_t>(0x100 + (b - 0xF8) * 0x1F00);
            }
            else
            {
                text += static_cast<char16_t>(b);
            }
        }
        return text;
    }

    // Everything not taken yet.
    std::string Rest()
    {
        const std::string rest(reinterpret_cast<const char*>(m_data + m_used), m_size - m_used);
        m_used = m_size;
        return rest;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};

inline std::string Shown(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t ch : text)
    {
        char code[12];
        if (ch >= 0x20 && ch < 0x7F && ch != u'"' && ch != u'\\')
        {
            out += static_cast<char>(ch);
        }
        else
        {
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(ch));
            out += code;
        }
    }
    return out + "\"";
}

inline std::string Shown(const std::string& bytes)
{
    return Shown(reference::Widen(bytes));
}

[[noreturn]] inline void Differs(const char* what, const std::string& details)
{
    std::fprintf(stderr, "DIFFERENCE in %s: %s\n", what, details.c_str());
    std::abort();
}

} // namespace fuzzing
