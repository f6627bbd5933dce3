// The names the file-system layer gives the entries it makes for a moment, shared by posix.cpp
// and win32.cpp: a temporary file takes the name asked for when it is free, else the first free
// numbered variant of it; on Windows a rename that changes only letter case stops on the way
// under a free variant of kCaseChangeName.
#pragma once

#include "strings/cstring.h"

namespace os
{

// Where a rename that changes only the letter case of a name stops on the way (Windows).
inline constexpr const char16_t* kCaseChangeName = u"uText.ren";

// The variant `number` of a name: the name itself for 0, else the name with the number before
// its last full stop, unless that stop begins the name (uText.tmp, uText1.tmp, uText2.tmp, ...).
CString NameVariant(const CString& name, int number);

// The first few thousand variants of a name are plenty for one folder; past them something is
// wrong (a folder nothing can be created in, for instance) and the layer gives up.
inline constexpr int kMaxNameVariants = 10000;

// What a try under one name found.
enum class NameTry
{
    Done,   // the entry was made under the name
    Taken,  // an entry of that name stands there: the next variant is tried
    Failed, // another failure: no more variants are tried
};

// Tries the name, then its variants, with `attempt` (NameTry attempt(const CString& name)) until
// one is done or fails otherwise. True when one was done.
template <typename Attempt> bool TryNameVariants(const CString& name, Attempt attempt)
{
    for (int number = 0; number < kMaxNameVariants; ++number)
    {
        switch (attempt(NameVariant(name, number)))
        {
        case NameTry::Done:
            return true;
        case NameTry::Failed:
            return false;
        case NameTry::Taken:
            break;
        }
    }
    return false;
}

} // namespace os
