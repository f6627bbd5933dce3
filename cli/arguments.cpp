#include "cli/arguments.h"

namespace
{

bool StartsWith(const CString& text, const char16_t* prefix)
{
    return text.View().starts_with(prefix);
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<CString>& args, size_t& index, const CString& name, CString& value,
               CString& error)
{
    const CString& arg = args[index];
    if (arg.GetLength() > name.GetLength())
    {
        value = arg.Mid(name.GetLength() + 1); // after "="
        return true;
    }
    if (index + 1 >= args.size())
    {
        error = u"option " + name + u" needs a value";
        return false;
    }
    value = args[++index];
    return true;
}

bool IsOption(const CString& arg, const char16_t* name)
{
    const CString option(name);
    return arg == option || (StartsWith(arg, name) && arg.GetLength() > option.GetLength() &&
                             arg[option.GetLength()] == u'=');
}

} // namespace

bool ParseArguments(const std::vector<CString>& args, Arguments& out, CString& error)
{
    out = Arguments{};
    std::vector<CString> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const CString& arg = args[i];
        if (optionsEnded || arg.GetLength() < 2 || arg[0] != u'-')
        {
            positional.push_back(arg);
        }
        else if (arg == u"--")
        {
            optionsEnded = true;
        }
        else if (arg == u"-h" || arg == u"--help")
        {
            out.action = Arguments::Action::Help;
            return true;
        }
        else if (arg == u"--version")
        {
            out.action = Arguments::Action::Version;
            return true;
        }
        else if (arg == u"-y" || arg == u"--yes")
        {
            out.assumeYes = true;
        }
        else if (arg == u"--match-case")
        {
            out.matchCase = true;
        }
        else if (arg == u"--whole")
        {
            out.wholeMatch = true;
        }
        else if (arg == u"--no-names")
        {
            out.noNames = true;
        }
        else if (arg == u"--dry-run")
        {
            out.dryRun = true;
        }
        else if (IsOption(arg, u"--old"))
        {
            if (!TakeValue(args, i, u"--old", out.oldText, error))
            {
                return false;
            }
            out.hasOldText = true;
        }
        else if (IsOption(arg, u"--line-ends"))
        {
            CString mode;
            if (!TakeValue(args, i, u"--line-ends", mode, error))
            {
                return false;
            }
            if (mode == u"keep")
            {
                out.lineEnds = LineEnds::Keep;
            }
            else if (mode == u"crlf")
            {
                out.lineEnds = LineEnds::Crlf;
            }
            else
            {
                error = u"--line-ends takes keep or crlf, not '" + mode + u"'";
                return false;
            }
        }
        else
        {
            error = u"unknown option '" + arg + u"'";
            return false;
        }
    }
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? u"FOLDER and NEW_TEXT are needed"
                                      : u"too many arguments: only FOLDER and NEW_TEXT are taken";
        return false;
    }
    out.folder = positional[0];
    out.newText = positional[1];
    return true;
}

CString UsageText()
{
    return u"Usage: quorvel [options] FOLDER NEW_TEXT\n"
           u"Renames the Visual Studio C++ project in FOLDER: replaces the old text with NEW_TEXT\n"
           u"in its project and source files and in the names of its files and folders.\n"
           u"\n"
           u"Options:\n"
           u"  --old TEXT        the text to replace (default: FOLDER's own name)\n"
           u"  --match-case      letter case must match (default: case is ignored)\n"
           u"  --whole           a text matches only when it equals the old text as a whole\n"
           u"  --no-names        rewrite contents only; give no file or folder a new name\n"
           u"  --line-ends MODE  keep or crlf (default: "
#if defined(_WIN32)
           u"crlf"
#else
           u"keep"
#endif
           u")\n"
           u"  --dry-run         show everything the run would change; change nothing\n"
           u"  -y, --yes         do not ask \"Are you Sure ?\"\n"
           u"  -h, --help        show this help\n"
           u"      --version     show the program's version\n"
           u"  --                end of options (for a NEW_TEXT that begins with '-')\n"
           u"\n"
           u"Exit status: 0 done; 1 done, but some files could not be read or written,\n"
           u"some names could not change or some folders could not be entered;\n"
           u"2 bad usage or refused input, nothing changed; 3 not confirmed, nothing changed.\n";
}
