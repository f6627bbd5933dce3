// The search under match.cpp: where a pattern occurs in a text, ignoring the case of A to Z when
// asked, and with a whole match only where it stands alone (the word units of IsWordUnit).
#pragma once

#include "engine/text/match.h"

#include <cstddef>
#include <string_view>

namespace match_search
{

inline constexpr size_t kNone = static_cast<size_t>(-1);

// The first occurrence at or after `from`, or kNone. With `wholeMatch` only an occurrence that
// stands alone counts.
template <class Unit>
size_t Find(std::basic_string_view<Unit> text, std::basic_string_view<Unit> pattern, size_t from,
            bool ignoreCase, bool wholeMatch, const MatchContext<Unit>& context = {});

} // namespace match_search
