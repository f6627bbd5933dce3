// Hash maps and sets keyed by UTF-16 text that are looked up by a view: a lookup by a path or a
// name the caller holds makes no copy of it.
#pragma once

#include "strings/cstring.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

inline std::u16string_view TextView(std::u16string_view text)
{
    return text;
}
inline std::u16string_view TextView(const std::u16string& text)
{
    return text;
}
inline std::u16string_view TextView(const CString& text)
{
    return text.View();
}

// A hash of the units eight bytes at a time (the standard one takes paths a byte at a time, and
// long paths are hashed a great deal). The tables take the hash modulo a prime, so a plain
// multiply-and-rotate mix spreads paths well enough.
inline size_t HashUnits(std::u16string_view text)
{
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size() * sizeof(char16_t);
    uint64_t hash = static_cast<uint64_t>(left) * kMix;
    const auto add = [&hash](uint64_t word) { hash = ((hash << 5 | hash >> 59) ^ word) * kMix; };
    for (; left >= 8; left -= 8, bytes += 8)
    {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        add(word);
    }
    if (left > 0)
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        add(word);
    }
    return static_cast<size_t>(hash ^ hash >> 29);
}

struct TextHash
{
    using is_transparent = void;
    template <class Text> size_t operator()(const Text& text) const
    {
        return HashUnits(TextView(text));
    }
};

struct TextEqual
{
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const
    {
        return SameUnits(TextView(a), TextView(b));
    }
};

template <class Value>
using TextMap = std::unordered_map<std::u16string, Value, TextHash, TextEqual>;
using TextSet = std::unordered_set<std::u16string, TextHash, TextEqual>;
// Keyed by paths and names as the rest of the program holds them.
template <class Value> using CStringMap = std::unordered_map<CString, Value, TextHash, TextEqual>;
