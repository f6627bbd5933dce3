// The command line's arguments: quorvel [options] FOLDER NEW_TEXT.
#pragma once

#include "engine/base/rename_options.h"
#include "strings/cstring.h"

#include <vector>

struct Arguments
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Undo,     // --undo FOLDER
        UndoList, // --undo --list
        Check,    // --check FOLDER
    };
    Action action = Action::Run;
    CString folder;
    CString newText;
    bool hasOldText = false; // without --old the folder's own name is the old text
    CString oldText;
    bool matchCase = false;
    bool wholeMatch = false;
    bool keepCase = false;
    bool noNames = false;
    bool dryRun = false;
    bool assumeYes = false;
    bool noJournal = false;
    bool noCheck = false;
    LineEnds lineEnds = DefaultLineEnds();
    unsigned codePage = 0;  // 0: the system's ANSI code page
    bool hasCopyTo = false; // --copy-to DEST: make DEST a renamed copy of the folder
    CString copyTo;
    bool copyAll = false;
    bool newGuids = false;
    unsigned jobs = 0; // 0: one per processor
    enum class Color
    {
        Auto, // on a terminal, unless NO_COLOR is set
        Always,
        Never,
    };
    Color color = Color::Auto;
};

// Parses the arguments after the program's name. False with a reason on bad usage.
bool ParseArguments(const std::vector<CString>& args, Arguments& out, CString& error);

// The text of --help.
CString UsageText();
