/* AlphaChecksum.c : the checksum of Alpha's title, in plain C. */
#include "AlphaVersion.h"

unsigned int AlphaChecksum(const wchar_t* text)
{
    unsigned int sum = 0;
    for (; *text != L'\0'; ++text)
    {
        sum = sum * 31u + (unsigned int)*text;
    }
    return sum;
}
