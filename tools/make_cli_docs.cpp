// make_cli_docs OUTDIR: writes the quorvel command line's manual page (quorvel.1) and its shell
// completions (quorvel.bash, _quorvel for zsh, quorvel.fish) into OUTDIR, from the option table
// that --help prints (cli/options.cpp), so that they name exactly the options the program has.
#include "cli/options.h"
#include "engine/content/extensions.h"

#include "quorvel_commit.h"
#include "quorvel_version.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// Each of the four generated files carries this text in a comment near its top. The callers add
// the closing full stop, and the text must stay on one line, because a second line would fall
// outside the comment.
const char* const kMadeBy =
    "made by tools/make_cli_docs.cpp from the option table in cli/options.cpp";

// Works from left to right and goes on after the inserted text, so a replacement that holds the
// searched text is not searched again: "\" becoming "\\" would otherwise never end. The searched
// text must not be empty.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The manual page.

// Text for a roff text line: backslashes and dashes escaped, and a leading full stop or quote
// kept from reading as a request.
std::string Roff(const std::string& text)
{
    // Backslashes go first, because escaping a dash adds one: "a\b-c" becomes "a\eb\-c". In the
    // other order the dash would end as "\e-".
    std::string out = Replaced(Replaced(text, "\\", "\\e"), "-", "\\-");
    // "\&" prints nothing but keeps the full stop or quote from being first on its line. Only the
    // start of the text is guarded, so callers pass text without line breaks.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
    {
        out = "\\&" + out;
    }
    return out;
}

// Gives a bold "-x, --name" followed by the value's name in italics. The short name and the
// value's name may be null; the long name may not.
std::string RoffOptionNames(const CliOption& option)
{
    std::string names;
    if (option.shortName)
    {
        names = "\\fB" + Roff(option.shortName) + "\\fR, ";
    }
    names += "\\fB" + Roff(option.longName) + "\\fR";
    if (option.valueName)
    {
        names += " \\fI" + Roff(option.valueName) + "\\fR";
    }
    return names;
}

// The sentence that starts with a capital, for the manual page's paragraphs.
std::string Sentence(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    // A text that already ends in a full stop keeps just that one, so the option table may hold
    // both phrases and whole sentences.
    if (!text.empty() && text.back() != '.')
    {
        text += '.';
    }
    return text;
}

std::string Extensions()
{
    std::string list;
    // An empty string ends the table, not a null pointer: the loop looks at the first character of
    // each entry.
    for (const char16_t* const* entry = ExtensionTable; **entry != u'\0'; ++entry)
    {
        list += list.empty() ? "" : ", ";
        for (const char16_t* ch = *entry; *ch; ++ch)
        {
            list += static_cast<char>(*ch); // the table is ASCII
        }
    }
    return list;
}

// Builds the page from top to bottom. Text from the tables goes through Roff, while the literals
// with requests and font changes are written in roff already and must stay outside it.
std::string ManualPage()
{
    std::string page = std::string(".\\\" The manual page of quorvel, ") + kMadeBy + ".\n";
    // The date and version are joined to their neighbours as adjacent literals, so both macros
    // must expand to string literals. Nothing here reads the clock, so the same sources give the
    // same page.
    page += ".TH QUORVEL 1 \"" QUORVEL_COMMIT_DATE "\" \"quorvel " QUORVEL_VERSION_TEXT
            "\" \"User Commands\"\n";
    page += ".nh\n"; // an option split at a line end would not copy back as one
    page += ".SH NAME\n";
    // The "name \- purpose" form on one line is what whatis and apropos read.
    page += std::string(kCliProgram) + " \\- " + Roff(kCliPurpose) + "\n";
    page += ".SH SYNOPSIS\n";
    page += ".B " + std::string(kCliProgram) + "\n";
    page += "[\\fIoptions\\fR]";
    for (const CliOperand& operand : CliOperands())
    {
        page += " \\fI" + Roff(operand.name) + "\\fR";
    }
    page += "\n.SH DESCRIPTION\n";
    // Line breaks become spaces because Roff guards only the first character: a later line
    // starting with a full stop would be taken as a request.
    page += Roff(Replaced(CliSummary(), "\n", " ")) + "\n";
    // Apart from the extensions, this paragraph is written by hand and does not follow the code by
    // itself. It does not pass through Roff, so a dash or backslash added here needs its own
    // escape.
    page += ".PP\n"
            "It runs the rename command of the Windows program Quorvel.exe. Every file whose "
            "extension is one of " +
            Extensions() +
            " and which holds the old text is rewritten with the old text replaced, through a "
            "temporary file beside it (uText.tmp) that takes its place whole, so a file always "
            "holds either its old or its new content. Unless told otherwise, files and folders "
            "whose names hold the old text then get new names, each folder after its contents "
            "and FOLDER last.\n";
    // The request stays outside the Roff call, which would put "\&" before its full stop and print
    // it as text.
    page += ".PP\n" +
            Roff("An empty or unchanged text, a new text that no file name may hold and a folder "
                 "that cannot be entered are refused with a message before anything changes. "
                 "Standard output gets the summary (or the dry run's listing); standard error "
                 "gets the messages of the run as they happen, each naming its file's full path. "
                 "Ctrl+C stops the run at the next file, with everything rewritten so far in "
                 "place and no temporary file left; the same command run again finishes the "
                 "job.") +
            "\n";
    for (const CliOperand& operand : CliOperands())
    {
        // .TP takes the next line as the tag and what follows as its indented body, so the name
        // has to fill exactly one line.
        page += ".TP\n\\fI" + Roff(operand.name) + "\\fR\n" + Roff(Sentence(operand.help)) + "\n";
    }
    page += ".SH OPTIONS\n";
    for (const CliOption& option : CliOptions())
    {
        page += ".TP\n" + RoffOptionNames(option) + "\n" + Roff(Sentence(option.help));
        // The details follow the help on the same line and do not go through Sentence, so the
        // table must hold them as finished sentences.
        if (option.details)
        {
            page += " " + Roff(option.details);
        }
        page += "\n";
    }
    page += ".SH \"EXIT STATUS\"\n";
    for (const CliExitStatus& status : CliExitStatuses())
    {
        page +=
            ".TP\n.B " + std::to_string(status.code) + "\n" + Roff(Sentence(status.meaning)) + "\n";
    }
    page += ".SH ENVIRONMENT\n.TP\n.B NO_COLOR\n" +
            Roff("When set and not empty, --color auto shows no colour.") + "\n";
    // Between .nf and .fi the line breaks are kept, so each command stays on its own line. The
    // dashes are escaped by hand, as these literals do not pass through Roff.
    page += ".SH EXAMPLES\n"
            "See first what would change, then rename:\n"
            ".PP\n"
            ".RS\n"
            ".nf\n"
            "quorvel \\-\\-dry\\-run ~/src/Alpha Beta\n"
            "quorvel \\-\\-yes ~/src/Alpha Beta\n"
            ".fi\n"
            ".RE\n"
            ".PP\n"
            "Start a new project from an old one, with GUIDs of its own, and leave the old one as "
            "it is:\n"
            ".PP\n"
            ".RS\n"
            ".nf\n"
            "quorvel \\-\\-yes \\-\\-new\\-guids \\-\\-copy\\-to ~/src/Beta ~/src/Alpha Beta\n"
            ".fi\n"
            ".RE\n";
    page += ".SH COPYRIGHT\n" + Roff(QUORVEL_COPYRIGHT) + ". MIT licence.\n";
    return page;
}

// ---------------------------------------------------------------------------------------------
// bash: a completion function of its own, which needs nothing of the bash-completion package
// (bash 4 or later, for mapfile).

std::string BashCompletion()
{
    // The loop fills three pieces of the script: words is the list of names to offer, valued a
    // case pattern such as --color|--copy-to, and valueCases one case branch for each option with
    // a value.
    std::string words;
    std::string valued;
    std::string valueCases;
    for (const CliOption& option : CliOptions())
    {
        for (const char* name : {option.shortName, option.longName})
        {
            if (name)
            {
                words += words.empty() ? "" : " ";
                words += name;
            }
        }
        if (option.valueName)
        {
            valued += valued.empty() ? "" : "|";
            valued += option.longName;
            std::string values;
            for (const char* value : option.values)
            {
                values += values.empty() ? "" : " ";
                values += value;
            }
            valueCases += std::string("        ") + option.longName + ")\n";
            if (option.folderValue)
            {
                // With "-o filenames" bash treats the results as paths, so it quotes spaces and
                // adds the slash after a folder.
                valueCases += "            compopt -o filenames 2>/dev/null\n"
                              "            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n";
            }
            else
            {
                // A value with no known choices gets an empty reply, so that neither folders nor
                // option names are offered in its place. The choices stand in single quotes and
                // are split at spaces, so none may hold a quote or a space.
                valueCases += values.empty() ? "            COMPREPLY=()\n"
                                             : "            mapfile -t COMPREPLY < <(compgen -W '" +
                                                   values + "' -- \"$cur\")\n";
            }
            valueCases += "            return 0\n            ;;\n";
        }
    }
    // The script first completes an option's value, and only then counts operands. For
    // "--color=au" the words are --color, = and au: the word before au is =, so the option is
    // taken from two words back. In the count, "--copy-to x" moves i past x, so the next word is
    // still the first operand and gets folders. At least one option must take a value, or the case
    // pattern made from valued would be empty.
    return "# bash completion for quorvel, " + std::string(kMadeBy) +
           ".\n"
           "_quorvel()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} option=\n"
           "    ((COMP_CWORD > 0)) && option=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    # bash splits --name=VALUE into three words: --name, = and VALUE.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $option == = ]] && ((COMP_CWORD > 1)); then\n"
           "        option=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    fi\n"
           "    case $option in\n" +
           valueCases +
           "    esac\n"
           "\n"
           "    # The operands before the word: FOLDER comes first. Options and their values are "
           "none.\n"
           "    local i operands=0 ended=0\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        if ((ended)); then\n"
           "            operands=$((operands + 1))\n"
           "            continue\n"
           "        fi\n"
           "        case ${COMP_WORDS[i]} in\n"
           "        --) ended=1 ;;\n"
           "        " +
           valued +
           ")\n"
           "            [[ ${COMP_WORDS[i + 1]} == = ]] && i=$((i + 1))\n"
           "            i=$((i + 1))\n"
           "            ;;\n"
           "        -?*) ;;\n"
           "        *) operands=$((operands + 1)) ;;\n"
           "        esac\n"
           "    done\n"
           "\n"
           "    if ((!ended)) && [[ $cur == -* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W '" +
           words +
           "' -- \"$cur\")\n"
           "    elif ((operands == 0)); then\n"
           "        compopt -o filenames 2>/dev/null\n"
           "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") # one a line: names may hold "
           "spaces\n"
           "    else\n"
           "        COMPREPLY=()\n"
           "    fi\n"
           "    return 0\n"
           "}\n"
           "complete -F _quorvel quorvel\n";
}

// ---------------------------------------------------------------------------------------------
// zsh: one _arguments call.

// A word in single quotes.
std::string ZshQuoted(const std::string& text)
{
    // Nothing can be escaped inside zsh's single quotes, so a quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    return "'" + Replaced(text, "'", "'\\''") + "'";
}

// A description inside _arguments' brackets.
std::string ZshDescription(const std::string& text)
{
    // Backslashes go first, or those added before the brackets would be doubled. A bare "]" would
    // end the description early.
    return Replaced(Replaced(Replaced(text, "\\", "\\\\"), "[", "\\["), "]", "\\]");
}

// An option -o, --out with a folder value DIR gives two entries: '(-o --out)-o+[help]:DIR:_files
// -/' and '(-o --out)--out=[help]:DIR:_files -/'.
std::string ZshCompletion()
{
    std::string entries;
    for (const CliOption& option : CliOptions())
    {
        if (option.id == CliOptionId::EndOfOptions)
        {
            continue; // _arguments -S knows it
        }
        std::string exclusions;
        // "(- *)" rules out all other options and operands once this one is typed. For the rest, a
        // pair of names excludes itself, so that the second spelling is not offered after the
        // first.
        if (option.standalone)
        {
            exclusions = "(- *)";
        }
        else if (option.shortName)
        {
            exclusions = std::string("(") + option.shortName + " " + option.longName + ")";
        }
        std::string argument;
        if (option.valueName)
        {
            // A single space as the action means that a value is needed but nothing can be offered
            // for it. Listed choices, where there are any, replace either action.
            std::string action = option.folderValue ? "_files -/" : " ";
            if (!option.values.empty())
            {
                action = "(";
                for (const char* value : option.values)
                {
                    // A size of 1 is the opening bracket alone, so the first choice gets no space
                    // before it.
                    action += (action.size() > 1 ? " " : "") + std::string(value);
                }
                action += ")";
            }
            argument = std::string(":") + option.valueName + ":" + action;
        }
        const std::string tail = "[" + ZshDescription(option.help) + "]" + argument;
        // The loop copies the option's own pointers, so comparing name with longName below
        // compares addresses, which is enough to tell the two apart.
        for (const char* name : {option.shortName, option.longName})
        {
            if (!name)
            {
                continue;
            }
            // The value in the same word after = (long names) or straight after (short ones),
            // or in the next word.
            const char* attach = !option.valueName ? "" : name == option.longName ? "=" : "+";
            // Every option line ends in a continuation because the operands always follow. The
            // quoting covers the whole entry, on top of the escapes already inside the
            // description.
            entries += "    " + ZshQuoted(exclusions + name + attach + tail) + " \\\n";
        }
    }
    const std::span<const CliOperand> operands = CliOperands();
    for (size_t i = 0; i < operands.size(); ++i)
    {
        const std::string action = operands[i].isFolder ? "_files -/" : " ";
        // zsh counts operands from 1: a folder operand named FOLDER at i = 0 gives
        // '1:FOLDER:_files -/'.
        entries +=
            "    " + ZshQuoted(std::to_string(i + 1) + ":" + operands[i].name + ":" + action);
        // The last operand ends the command, so it gets no backslash. This needs at least one
        // operand, or the last option's continuation would be left open.
        entries += i + 1 < operands.size() ? " \\\n" : "\n";
    }
    // "#compdef" has to be the very first line for compinit to find it, so the origin comment
    // comes second. -S stops offering options after "--".
    return "#compdef quorvel\n"
           "# zsh completion for quorvel, " +
           std::string(kMadeBy) +
           ".\n"
           "_arguments -S \\\n" +
           entries;
}

// ---------------------------------------------------------------------------------------------
// fish: one complete line an option, and folders for the first operand.

std::string FishQuoted(const std::string& text)
{
    return "'" + Replaced(Replaced(text, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string FishCompletion()
{
    std::string valued;
    std::string lines;
    for (const CliOption& option : CliOptions())
    {
        // -s and -l cannot describe a bare "--"; the script's own function looks for it instead.
        if (option.id == CliOptionId::EndOfOptions)
        {
            continue;
        }
        std::string line = "complete -c quorvel";
        if (option.shortName)
        {
            // fish wants the names without dashes: "-n" is passed as "n", and below "--color" as
            // "color".
            line += std::string(" -s ") + (option.shortName + 1);
        }
        line += std::string(" -l ") + (option.longName + 2);
        if (option.valueName)
        {
            // Each name brings its own leading space, because the list is set straight after
            // "$word" in the script.
            valued += std::string(" ") + option.longName;
            // -x makes the value required and keeps file names from being offered for it.
            line += " -x";
            std::string values;
            for (const char* value : option.values)
            {
                values += (values.empty() ? "" : " ") + std::string(value);
            }
            if (!values.empty())
            {
                line += " -a " + FishQuoted(values);
            }
            else if (option.folderValue)
            {
                // The single quotes keep the substitution from running when the script is loaded;
                // fish runs it at each completion.
                line += " -a '(__fish_complete_directories)'";
            }
        }
        lines += line + " -d " + FishQuoted(option.help) + "\n";
    }
    // "commandline -opc" gives the words before the cursor without the one being typed, and the
    // command itself is then dropped. After "quorvel --copy-to x " the option sets skip, x uses it
    // up, and operands is still 0, so folders are offered. "--copy-to=x" is one word that starts
    // with a dash and counts as nothing. The plain -f line turns file names off for the whole
    // command, so folders come only from the lines that ask for them.
    return "# fish completion for quorvel, " + std::string(kMadeBy) +
           ".\n"
           "\n"
           "# True while the word being typed is the first operand, FOLDER: options and their\n"
           "# values are not operands, and after -- every word is one.\n"
           "function __quorvel_wants_folder\n"
           "    set -l words (commandline -opc)\n"
           "    set -e words[1]\n"
           "    set -l operands 0\n"
           "    set -l skip 0\n"
           "    set -l ended 0\n"
           "    for word in $words\n"
           "        if test $skip = 1\n"
           "            set skip 0\n"
           "        else if test $ended = 1\n"
           "            set operands (math $operands + 1)\n"
           "        else if test \"$word\" = --\n"
           "            set ended 1\n"
           "        else if contains -- $word" +
           valued +
           "\n"
           "            set skip 1\n"
           "        else if not string match -q -- '-?*' $word\n"
           "            set operands (math $operands + 1)\n"
           "        end\n"
           "    end\n"
           "    test $operands = 0\n"
           "end\n"
           "\n"
           "complete -c quorvel -f\n"
           "complete -c quorvel -n __quorvel_wants_folder -a '(__fish_complete_directories)'\n" +
           lines;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps "\n" as it is on Windows too, where text mode would write "\r\n" and break
    // the shell scripts. The folder must exist already, as opening the file does not create it.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the test makes a failure of the last flush count. A failed opening leaves the
    // stream failed as well, so the one test covers opening, writing and closing.
    out.close();
    if (!out)
    {
        std::cerr << "make_cli_docs: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for a wrong call, 1 when a file could not be written and 0 when all four were.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_cli_docs OUTDIR\n";
        return 2;
    }
    const std::string folder = argv[1];
    // The first failure ends the chain: the files before it stay written and the later ones are
    // not even built. zsh finds its completion by the leading underscore in the file name.
    const bool written = WriteFile(folder + "/quorvel.1", ManualPage()) &&
                         WriteFile(folder + "/quorvel.bash", BashCompletion()) &&
                         WriteFile(folder + "/_quorvel", ZshCompletion()) &&
                         WriteFile(folder + "/quorvel.fish", FishCompletion());
    return written ? 0 : 1;
}
