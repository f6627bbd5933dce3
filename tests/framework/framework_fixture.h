// Helpers shared by the framework tests: the dialog-initialisation probe control, message
// pumping and direct registry access.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support
{

// Registers (once) the probe window class of the test dialogs: it keeps the data of every
// dialog-initialisation message (0x037C) it is sent.
void RegisterInitProbeClass();
// The data of the initialisation messages that `probe` got, one string per message.
std::vector<std::string> ProbeRecords(HWND probe);

// Dispatches the thread's queued messages until none is left.
void PumpMessages();

// HKEY_CURRENT_USER\<subkey>, value `name`, read with RegGetValueW; nothing when absent.
std::optional<CString> ReadRegistryString(const CString& subkey, const CString& name);
void WriteRegistryString(const CString& subkey, const CString& name, const CString& value);
// Removes HKEY_CURRENT_USER\<subkey> with everything below it.
void DeleteRegistryTree(const CString& subkey);

} // namespace testing_support

// Lets test failures show CString values as text.
void PrintTo(const CString& text, std::ostream* out);
