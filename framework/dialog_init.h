// Dialog-initialisation data: the resource (type 240, named like the dialog template) that
// configures a dialog's controls while the dialog initialises.
//
// The resource is a list of records, little-endian, back to back with no alignment:
//   16-bit control id (0 ends the list), 16-bit message, 32-bit length, `length` data bytes.
// After the last record comes a 16-bit zero; a resource without records is just that zero.
//
// Only records with message kControlInitMessage are sent to their controls, as
//   SendMessageW(control, kControlInitMessage, data length in bytes, pointer to the data bytes);
// the data lives only for the duration of the call. Records with any other message are skipped:
// they carry a pointer, and a control would misread it as whatever that message means.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr WORD kDialogInitResourceType = 240;
inline constexpr UINT kControlInitMessage = 0x037C;

struct DialogInitRecord
{
    uint16_t controlId = 0;
    uint16_t message = 0;
    std::vector<uint8_t> data;
};

// Reads the records of a dialog-initialisation resource. Never reads outside [data, data+size).
// Parsing stops at the closing zero, or at the first record that does not fit in what is left;
// the records before it are returned. `wellFormed`, when given, tells whether the list ended with
// its closing zero and every record fitted (bytes after the closing zero are ignored).
std::vector<DialogInitRecord> ParseDialogInitData(const uint8_t* data, size_t size,
                                                  bool* wellFormed = nullptr);

// Finds the dialog-initialisation resource of `templateName` in `module` (any language; null
// module means the executable) and sends each record to its control. All or nothing: a damaged
// resource configures no control. Records for controls the dialog does not have are skipped.
// Returns true when the resource was found and well formed (even with no records), false when
// there is none or it is damaged.
bool ApplyDialogInitData(HWND dialog, HINSTANCE module, const wchar_t* templateName);
