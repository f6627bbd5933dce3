// ASCII character classes and the one case fold under every rule that ignores case: only the
// letters A to Z and a to z have a case here, one unit for the other, as lowering in the default
// C locale does. Every other unit is its own fold, so positions in a folded text are positions
// in the original. A unit is a byte (char) or a UTF-16 code unit (char16_t); a byte or unit
// beyond ASCII is never a letter here, whatever it encodes. (The letters of other alphabets
// have their own case, for names: engine/paths/entry_names.h.)
#pragma once

#include <algorithm>
#include <string_view>

template <class Unit> constexpr bool IsAsciiCapital(Unit ch)
{
    return ch >= Unit('A') && ch <= Unit('Z');
}

template <class Unit> constexpr bool IsAsciiSmall(Unit ch)
{
    return ch >= Unit('a') && ch <= Unit('z');
}

template <class Unit> constexpr bool IsAsciiLetter(Unit ch)
{
    return IsAsciiCapital(ch) || IsAsciiSmall(ch);
}

template <class Unit> constexpr bool IsAsciiDigit(Unit ch)
{
    return ch >= Unit('0') && ch <= Unit('9');
}

// A character of a C identifier: an ASCII letter or digit, or the underscore.
template <class Unit> constexpr bool IsAsciiWordChar(Unit ch)
{
    return IsAsciiLetter(ch) || IsAsciiDigit(ch) || ch == Unit('_');
}

template <class Unit> constexpr Unit LowerAscii(Unit ch)
{
    return IsAsciiCapital(ch) ? static_cast<Unit>(ch + ('a' - 'A')) : ch;
}

template <class Unit> constexpr Unit UpperAscii(Unit ch)
{
    return IsAsciiSmall(ch) ? static_cast<Unit>(ch - ('a' - 'A')) : ch;
}

// True when two texts are equal but for the case of A to Z.
constexpr bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    return std::ranges::equal(
        a, b, [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}
