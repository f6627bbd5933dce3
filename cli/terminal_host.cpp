/*
 * Gives the commands their dialogue on a terminal: prompts and refusals go to standard error, the
 * summary to standard output. Ask settles a question by the assumed yes, by refusing when input is
 * no terminal, or by reading replies until one is understood. It shares the reporter with the run,
 * so that the summary can close the progress line first.
 */
#include "cli/terminal_host.h"

#include "cli/console.h"

namespace
{

// Narrows the range from first up to but not including last; text of blanks alone ends with both
// equal and gives an empty string.
CString Trimmed(const CString& text)
{
    int first = 0;
    int last = text.GetLength();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
    {
        ++first;
    }
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
    {
        --last;
    }
    return text.Mid(first, last - first);
}

} // namespace

void ShowCliError(const CString& text)
{
    console::Write(console::Stream::Err, u"quorvel: " + text + u"\n");
}

TerminalHost::TerminalHost(const CommandFields& fields, bool assumeYes, RunReporter& reporter)
    : m_fields(fields), m_assumeYes(assumeYes), m_reporter(reporter)
{
}

Answer TerminalHost::Ask(const CString& question, const CString& caption)
{
    if (m_assumeYes)
    {
        return Answer::Yes;
    }
    if (!console::InputIsTerminal())
    {
        // Both this case and a typed "cancel" return Cancel; the flag lets the caller tell them
        // apart.
        m_couldNotAsk = true;
        ShowCliError(u"standard input is not a terminal, so \"" + caption +
                     u"\" cannot be asked; nothing was changed.\n"
                     u"Run it on a terminal, or add --yes to run without the question.");
        return Answer::Cancel;
    }
    // The question goes where the answer comes from, and standard output stays the summary's.
    console::Write(console::Stream::Err, caption + u"\n" + question + u"\n");
    for (;;)
    {
        console::Write(console::Stream::Err, u"[Y]es, [n]o, [c]ancel: ");
        CString answer;
        if (!console::ReadLine(answer))
        {
            console::Write(console::Stream::Err, u"\n");
            return Answer::Cancel; // the end of the input closes the question
        }
        answer = Trimmed(answer);
        answer.MakeLower();
        // Enter alone counts as yes, as the capital in the prompt says. Replies that match nothing
        // bring the prompt again.
        if (answer.IsEmpty() || answer == u"y" || answer == u"yes")
        {
            return Answer::Yes;
        }
        if (answer == u"n" || answer == u"no")
        {
            return Answer::No;
        }
        if (answer == u"c" || answer == u"cancel")
        {
            return Answer::Cancel;
        }
    }
}

void TerminalHost::ShowInformation(const CString& text)
{
    m_reporter.EndOfRun();
    console::Write(console::Stream::Out, text + u"\n");
}

void TerminalHost::ShowError(const CString& text)
{
    ShowCliError(text);
}

bool TerminalHost::RunWithoutJournal(const CString& error)
{
    // Returns false even when yes is assumed: --yes does not stand for --no-journal.
    ShowCliError(u"the run's journal cannot be kept (" + error +
                 u"), so the run could not be taken back; nothing was changed.\n"
                 u"Add --no-journal to run without one.");
    return false;
}
