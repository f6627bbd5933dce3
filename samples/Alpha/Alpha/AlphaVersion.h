// AlphaVersion.h : the version of Alpha and the checksum of its title, shared by the C and
// the C++ sources of alpha.
#ifndef ALPHA_VERSION_H
#define ALPHA_VERSION_H

#include <wchar.h>

#define ALPHA_VERSION_TEXT L"1.0"

#ifdef __cplusplus
extern "C" {
#endif

// A small checksum over a text, shown in the Alpha dialog.
unsigned int AlphaChecksum(const wchar_t* text);

#ifdef __cplusplus
}
#endif

#endif // ALPHA_VERSION_H
