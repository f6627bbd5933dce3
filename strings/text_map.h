// Hash maps and sets keyed by UTF-16 text that are looked up by a view: a lookup by a path or a
// name the caller holds makes no copy of it.
#pragma once

#include "strings/cstring.h"

#include <cstddef>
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

struct TextHash
{
    using is_transparent = void;
    template <class Text> size_t operator()(const Text& text) const
    {
        return std::hash<std::u16string_view>()(TextView(text));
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
