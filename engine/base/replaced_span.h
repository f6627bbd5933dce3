// Where one replacement lies in a text and in the text after replacement: units [oldBegin,
// oldEnd) of the text became units [newBegin, newEnd) of the result. Units are bytes, or code
// units of a UTF-16 text, as the text is.
#pragma once

#include <cstddef>

struct ReplacedSpan
{
    size_t oldBegin = 0;
    size_t oldEnd = 0;
    size_t newBegin = 0;
    size_t newEnd = 0;

    bool operator==(const ReplacedSpan&) const = default;
};
