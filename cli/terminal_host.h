// The rename command's surroundings on a terminal: the fields come from the arguments, the
// question is asked on the terminal, refusals and the engine's messages go to standard error and
// the summary to standard output. The recent-folder list belongs to the window: untouched here.
#pragma once

#include "cli/run_reporter.h"
#include "engine/run/project_run.h"

class TerminalHost : public ProjectRunHost
{
public:
    TerminalHost(const CommandFields& fields, bool assumeYes, RunReporter& reporter);

    CommandFields ReadFields() override { return m_fields; }
    Answer Ask(const CString& question, const CString& caption) override;
    void ShowInformation(const CString& text) override;
    void ShowError(const CString& text) override;
    void AddToRecentFileList(const CString& path) override { (void)path; }
    RenameObserver& Observer() override { return m_reporter; }
    // Refuses, saying why and how to run without a journal.
    bool RunWithoutJournal(const CString& error) override;

    // True when the question was needed but standard input is not a terminal.
    bool CouldNotAsk() const { return m_couldNotAsk; }

private:
    const CommandFields m_fields;
    const bool m_assumeYes;
    RunReporter& m_reporter;
    bool m_couldNotAsk = false;
};

// Writes "quorvel: " and the text to standard error.
void ShowCliError(const CString& text);
