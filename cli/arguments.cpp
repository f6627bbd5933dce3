/*
 * Turns the program's arguments into an Arguments record, guided by the option table.
 * ParseArguments walks the words once: each is kept as a positional or looked up with FindOption,
 * its value is fetched by TakeValue, and the switch stores the result. Combinations and the number
 * of positionals are judged only after the walk, so options may stand before, between or after the
 * positionals. A helper that refuses its input fills error and ends the parse, and out then holds
 * whatever was stored up to that point.
 */
#include "cli/arguments.h"

#include "cli/options.h"
#include "engine/text/content_texts.h"

namespace
{

// The entry of the option table that names arg: exactly ("--old", "-y"), or with its value
// attached ("--old=TEXT") when it takes one.
const CliOption* FindOption(const CString& arg, bool& valueAttached)
{
    for (const CliOption& option : CliOptions())
    {
        const CString longName = CString::FromUtf8(option.longName);
        valueAttached = false;
        if (arg == longName || (option.shortName && arg == CString::FromUtf8(option.shortName)))
        {
            return &option;
        }
        // Only an option with a value name can match here, so "--yes=1" ends as an unknown option.
        // The length test comes first and keeps the index of '=' inside the text: for
        // "--color=auto" the name is 7 long and arg[7] is the '='.
        if (option.valueName && arg.GetLength() > longName.GetLength() &&
            arg.View().starts_with(longName.View()) && arg[longName.GetLength()] == u'=')
        {
            valueAttached = true;
            return &option;
        }
    }
    return nullptr;
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE", and checks it against
// the option's list of values when it has one.
bool TakeValue(const std::vector<CString>& args, size_t& index, const CliOption& option,
               bool valueAttached, CString& value, CString& error)
{
    const CString name = CString::FromUtf8(option.longName);
    if (valueAttached)
    {
        // For "--old=Alpha" the name is 5 long, so Mid(6) gives "Alpha"; "--old=" gives an empty
        // value, which is accepted here.
        value = args[index].Mid(name.GetLength() + 1);
    }
    else if (index + 1 < args.size())
    {
        // The next word is taken whatever it looks like, even when it begins with '-'. Moving the
        // caller's index on keeps ParseArguments from reading the value again as an argument of
        // its own.
        value = args[++index];
    }
    else
    {
        error = u"option " + name + u" needs a value";
        return false;
    }
    if (option.values.empty())
    {
        return true;
    }
    // Gathered while comparing, so it is whole by the time no value has matched: "keep or crlf"
    // for --line-ends.
    CString allowed;
    for (const char* allowedValue : option.values)
    {
        if (value == CString::FromUtf8(allowedValue))
        {
            return true;
        }
        allowed += (allowed.IsEmpty() ? u"" : u" or ") + CString::FromUtf8(allowedValue);
    }
    error = name + u" takes " + allowed + u", not '" + value + u"'";
    return false;
}

// A code page number the system can convert to and that keeps ASCII as it is.
bool TakeCodePage(const CString& value, unsigned& codePage, CString& error)
{
    unsigned number = 0;
    // Five digits at most keep number at 99999 or below, so it cannot overflow before the range
    // test. An empty value or a character that is no digit, as in "12a", leaves digits false.
    bool digits = !value.IsEmpty() && value.GetLength() <= 5;
    for (int i = 0; digits && i < value.GetLength(); ++i)
    {
        digits = value[i] >= u'0' && value[i] <= u'9';
        number = digits ? number * 10 + static_cast<unsigned>(value[i] - u'0') : number;
    }
    if (!digits || number == 0 || number > 65535)
    {
        error = u"--code-page takes the number of a code page, such as 1252, not '" + value + u"'";
        return false;
    }
    if (!UsableCodePage(number))
    {
        error = u"code page " + value +
                u" cannot be used: the system has no converter for it, or it does not keep "
                u"ASCII as it is";
        return false;
    }
    codePage = number;
    return true;
}

// quorvel --undo FOLDER, or --undo --list.
bool UndoArguments(const std::vector<CString>& positional, bool list, Arguments& out,
                   CString& error)
{
    if (list ? !positional.empty() : positional.size() != 1)
    {
        error = list ? u"--undo --list takes no FOLDER"
                     : u"--undo takes FOLDER alone: the folder as it is after the run";
        return false;
    }
    out.action = list ? Arguments::Action::UndoList : Arguments::Action::Undo;
    if (!list)
    {
        out.folder = positional[0];
    }
    return true;
}

// A number of jobs from 1 to 1024.
bool TakeJobs(const CString& value, unsigned& jobs, CString& error)
{
    unsigned number = 0;
    // Four digits at most, so number stays within 9999. "0" is refused below, which leaves 0 in
    // Arguments::jobs to mean that --jobs was not given.
    bool digits = !value.IsEmpty() && value.GetLength() <= 4;
    for (int i = 0; digits && i < value.GetLength(); ++i)
    {
        digits = value[i] >= u'0' && value[i] <= u'9';
        number = digits ? number * 10 + static_cast<unsigned>(value[i] - u'0') : number;
    }
    if (!digits || number == 0 || number > 1024)
    {
        error = u"--jobs takes a number from 1 to 1024, not '" + value + u"'";
        return false;
    }
    jobs = number;
    return true;
}

} // namespace

bool ParseArguments(const std::vector<CString>& args, Arguments& out, CString& error)
{
    out = Arguments{};
    std::vector<CString> positional;
    bool optionsEnded = false;
    // Kept apart from out.action because the action depends on both flags, which may come in
    // either order; they are put together after the walk.
    bool undo = false;
    bool list = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const CString& arg = args[i];
        // A lone "-" and an empty argument are positionals, and the length test guards arg[0].
        // After "--" every word lands here, which is how a NEW_TEXT such as "-x" gets through.
        if (optionsEnded || arg.GetLength() < 2 || arg[0] != u'-')
        {
            positional.push_back(arg);
            continue;
        }
        bool valueAttached = false;
        const CliOption* option = FindOption(arg, valueAttached);
        if (!option)
        {
            error = u"unknown option '" + arg + u"'";
            return false;
        }
        CString value;
        if (option->valueName && !TakeValue(args, i, *option, valueAttached, value, error))
        {
            return false;
        }
        switch (option->id)
        {
        case CliOptionId::Old:
            out.oldText = value;
            // Tells an empty --old from one that was not given.
            out.hasOldText = true;
            break;
        case CliOptionId::MatchCase:
            out.matchCase = true;
            break;
        case CliOptionId::Whole:
            out.wholeMatch = true;
            break;
        case CliOptionId::KeepCase:
            out.keepCase = true;
            break;
        case CliOptionId::NoNames:
            out.noNames = true;
            break;
        case CliOptionId::LineEnds:
            // TakeValue has let through only the values listed in the option table, so whatever is
            // not crlf is keep. A value added to the table needs its own branch here, and the same
            // goes for --color below.
            out.lineEnds = value == u"crlf" ? LineEnds::Crlf : LineEnds::Keep;
            break;
        case CliOptionId::CodePage:
            if (!TakeCodePage(value, out.codePage, error))
            {
                return false;
            }
            break;
        case CliOptionId::CopyTo:
            out.copyTo = value;
            out.hasCopyTo = true;
            break;
        case CliOptionId::CopyAll:
            out.copyAll = true;
            break;
        case CliOptionId::NewGuids:
            out.newGuids = true;
            break;
        case CliOptionId::Jobs:
            if (!TakeJobs(value, out.jobs, error))
            {
                return false;
            }
            break;
        case CliOptionId::DryRun:
            out.dryRun = true;
            break;
        case CliOptionId::Color:
            out.color = value == u"always"  ? Arguments::Color::Always
                        : value == u"never" ? Arguments::Color::Never
                                            : Arguments::Color::Auto;
            break;
        case CliOptionId::Check:
            out.action = Arguments::Action::Check;
            break;
        case CliOptionId::NoCheck:
            out.noCheck = true;
            break;
        case CliOptionId::Yes:
            out.assumeYes = true;
            break;
        case CliOptionId::NoJournal:
            out.noJournal = true;
            break;
        case CliOptionId::Undo:
            undo = true;
            break;
        case CliOptionId::List:
            list = true;
            break;
        case CliOptionId::Help:
            // Ends the parse at once: later words are not read and the checks below are skipped,
            // so "--help --list" succeeds, while an unknown option before --help is still an
            // error.
            out.action = Arguments::Action::Help;
            return true;
        case CliOptionId::Version:
            out.action = Arguments::Action::Version;
            return true;
        case CliOptionId::EndOfOptions:
            optionsEnded = true;
            break;
        }
    }
    if (out.keepCase && out.matchCase)
    {
        error = u"--keep-case and --match-case cannot be used together: --keep-case matches the "
                u"old text in any case";
        return false;
    }
    if (list && !undo)
    {
        error = u"--list goes with --undo";
        return false;
    }
    // Has to come before the undo branch, where UndoArguments would overwrite the Check action.
    if (undo && out.action == Arguments::Action::Check)
    {
        error = u"--check and --undo cannot be used together";
        return false;
    }
    if (undo)
    {
        return UndoArguments(positional, list, out, error);
    }
    if (out.action == Arguments::Action::Check)
    {
        if (positional.size() != 1)
        {
            error = positional.empty() ? u"--check needs FOLDER"
                                       : u"--check takes FOLDER alone, no NEW_TEXT";
            return false;
        }
        out.folder = positional[0];
        return true;
    }
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? u"FOLDER and NEW_TEXT are needed"
                                      : u"too many arguments: only FOLDER and NEW_TEXT are taken";
        return false;
    }
    if (out.copyAll && !out.hasCopyTo)
    {
        error = u"--copy-all goes with --copy-to";
        return false;
    }
    // "--copy-to=" sets hasCopyTo with an empty folder, which TakeValue does not refuse.
    if (out.hasCopyTo && out.copyTo.IsEmpty())
    {
        error = u"--copy-to needs the copy's folder";
        return false;
    }
    // Only the count was tested, so an empty NEW_TEXT counts as given and is passed on.
    out.folder = positional[0];
    out.newText = positional[1];
    return true;
}

CString UsageText()
{
    return CString::FromUtf8(CliHelpText());
}
