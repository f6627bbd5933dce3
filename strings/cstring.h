// CString and CStringArray: the portable UTF-16 string types under every path, name and text.
//
// Positions are zero-based code-unit indexes; -1 means "none". The storage is a std::u16string,
// so short strings live inline and copies of pieces need no per-character heap traffic.
#pragma once

#include "strings/ascii.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Code-unit comparisons of UTF-16 text at the speed of the byte routines (the standard ones
// take a character at a time for char16_t): paths are compared and ordered a great deal.
inline bool SameUnits(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// <0, 0 or >0, as std::u16string::compare orders them.
inline int CompareUnits(std::u16string_view a, std::u16string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    // Four units at a time up to the first that differs.
    for (; i + 4 <= common; i += 4)
    {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
        {
            break;
        }
    }
    for (; i < common; ++i)
    {
        if (a[i] != b[i])
        {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

class CString
{
public:
    using Char = char16_t;

    CString() = default;
    CString(const Char* text) : m_str(text ? text : u"") {}
    CString(const Char* text, int length) : m_str(text, static_cast<size_t>(length)) {}
    CString(std::u16string_view text) : m_str(text) {}
    CString(std::u16string text) : m_str(std::move(text)) {}
    CString(Char ch, int count) : m_str(static_cast<size_t>(count), ch) {}
#if defined(_WIN32)
    // Windows wide strings are UTF-16 too.
    CString(const wchar_t* text) : m_str(text ? reinterpret_cast<const Char*>(text) : u"") {}
    const wchar_t* Wide() const { return reinterpret_cast<const wchar_t*>(m_str.c_str()); }
#endif

    // UTF-8 in and out. Bytes that are not valid UTF-8 map to the lone surrogates U+DC80 to
    // U+DCFF and back, so any byte string survives the round trip unchanged.
    static CString FromUtf8(std::string_view bytes);
    std::string ToUtf8() const;

    // Latin-1: each byte is one character of the same value.
    static CString FromLatin1(std::string_view bytes);
    // The number in decimal digits, with a minus sign when it is negative.
    static CString FromNumber(long long value);
    // True when every character is 0 to 255; then `out` holds one byte per character.
    bool ToLatin1(std::string& out) const;

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    Char GetAt(int index) const { return m_str[static_cast<size_t>(index)]; }
    Char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, Char ch) { m_str[static_cast<size_t>(index)] = ch; }
    const Char* GetString() const { return m_str.c_str(); }
    const std::u16string& Str() const { return m_str; }
    std::u16string_view View() const { return m_str; }

    int Find(Char ch, int start = 0) const;
    int Find(const CString& pattern, int start = 0) const;
    int ReverseFind(Char ch) const;
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;

    // Exact comparison, code unit by code unit: <0, 0 or >0.
    int Compare(const CString& other) const;
    // Lowers in place: only A to Z fold (LowerAscii).
    CString& MakeLower();

    // Removes `count` code units from `index` and returns the new length.
    int Delete(int index, int count = 1);
    // Inserts `text` so that it starts at `index` and returns the new length.
    int Insert(int index, const CString& text);
    int Insert(int index, Char ch);

    CString& operator+=(const CString& other)
    {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const Char* other)
    {
        m_str += other;
        return *this;
    }
    CString& operator+=(Char ch)
    {
        m_str += ch;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const Char* b) { return a += b; }
    friend CString operator+(const Char* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, Char b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b)
    {
        return SameUnits(a.m_str, b.m_str);
    }
    friend bool operator==(const CString& a, const Char* b) { return a.m_str == b; }
    friend bool operator<(const CString& a, const CString& b)
    {
        return CompareUnits(a.m_str, b.m_str) < 0;
    }

private:
    std::u16string m_str;
};

class CStringArray
{
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    const CString& GetAt(int index) const { return m_items[static_cast<size_t>(index)]; }
    CString& ElementAt(int index) { return m_items[static_cast<size_t>(index)]; }
    const CString& operator[](int index) const { return GetAt(index); }
    CString& operator[](int index) { return ElementAt(index); }
    int Add(const CString& item)
    {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    // Sets the element at `index`, growing the array with empty strings as needed.
    void SetAtGrow(int index, const CString& item);
    void RemoveAt(int index, int count = 1);
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<CString> m_items;
};
