// The ANSI code page a project's files were saved in, as its resource scripts (.rc, .rc2) say:
// for a run given no code page, so that a project saved on, say, a Russian system renames whole
// on any other.
//
// - A script not in UTF-16 that holds `#pragma code_page(N)` (N not 65001, which is UTF-8)
//   declares N: the resource compiler reads that script, and so the project's ANSI files, in N.
// - Without such a pragma anywhere, the languages of the scripts' LANGUAGE statements decide,
//   each through the one ANSI code page Windows has for it (LANG_RUSSIAN: 1251, LANG_GERMAN: 1252,
//   LANG_JAPANESE: 932, ...). Neutral and English are left out: nearly every MFC script carries
//   them beside its own language. So are languages with no ANSI code page of their own.
// - The code page counts only when all that the scripts declare agrees on it (and the system
//   can convert to it); else the project says nothing, and the run takes the system's.
//
// One step a file: what one script declares (script_declarations.cpp, reading its lines' words
// with script_words.h), the code page of each language (language_code_pages.cpp), and the walk
// of the scripts and their agreement (project_code_page.cpp).
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/base/rename_options.h"
#include "strings/cstring.h"

#include <string_view>
#include <vector>

// One statement of a script that names a code page.
struct CodePageStatement
{
    unsigned codePage = 0;
    CString text; // as written, without comments: "#pragma code_page(1251)"
    int line = 0; // 1-based
};

// What one script declares.
struct ScriptCodePages
{
    std::vector<CodePageStatement> pragmas;   // none for a script in UTF-16
    std::vector<CodePageStatement> languages; // neutral, English and unknown languages left out
};

// The statements of a resource script, from its bytes in whichever encoding they are.
ScriptCodePages CodePagesDeclaredIn(std::string_view bytes);

// The ANSI code page of a language of a LANGUAGE statement, given as the names or numbers of
// its language and sublanguage ("LANG_SERBIAN", "SUBLANG_SERBIAN_CYRILLIC"; "0x19", "1"); 0 for
// neutral, English, and a language with no ANSI code page of its own or that is not known.
unsigned LanguageCodePage(std::u16string_view language, std::u16string_view sublanguage);

struct ProjectCodePage
{
    unsigned codePage = 0; // 0: the scripts declare none, or disagree
    CString script;        // full path of the first script that declares it
    CodePageStatement statement;
};

// Reads the resource scripts below `folder`, a full path (as the check walks: no entry whose name
// begins with a full stop, no link; each folder's entries by name). A script that cannot be read
// says nothing.
ProjectCodePage FindProjectCodePage(const CString& folder);

// "ANSI files are read in code page 1251, as PATH declares (#pragma code_page(1251)).", with
// "read and written" for a run.
CString DescribeProjectCodePage(const ProjectCodePage& found, bool written);

// For a run given no code page (settings.codePage 0): takes the project's below `folder`, when
// its scripts agree on one, and tells the observer (OnProjectCodePage). A run given one keeps it.
void TakeProjectCodePage(RunSettings& settings, const CString& folder, RenameObserver& observer);
