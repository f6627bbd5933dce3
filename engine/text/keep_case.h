// Keeping an occurrence's case (keepCase): the new text written in the case style of each
// occurrence it replaces. For match.cpp; the styles and case forms are declared in match.h.
#pragma once

#include "engine/text/match.h"

#include <string>
#include <string_view>

namespace keep_case
{

// The new text for `occurrence` in the occurrence's style: with `forms`, judged by the old
// text's marks and taken from the forms; without them, judged and written by A to Z alone, in
// `scratch`. The view is valid while `forms`, `newText` and `scratch` are.
template <class Unit>
std::basic_string_view<Unit> NewTextFor(std::basic_string_view<Unit> occurrence,
                                        std::basic_string_view<Unit> newText,
                                        const CaseForms<Unit>* forms,
                                        std::basic_string<Unit>& scratch);

} // namespace keep_case
