/*
 * Works a number into a name: with 2, a.b.txt becomes a.b2.txt, while .rc and rc become .rc2 and
 * rc2.
 */
#include "os/temp_names.h"

namespace os
{

CString NameVariant(const CString& name, int number)
{
    if (number == 0)
    {
        return name;
    }
    const CString digits = CString::FromNumber(number);
    const int stop = name.ReverseFind(u'.');
    if (stop <= 0)
    {
        return name + digits;
    }
    return name.Left(stop) + digits + name.Mid(stop);
}

} // namespace os
