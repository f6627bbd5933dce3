// Shared by the in-process tests of the main window's chrome and the About box: a real main
// dialog (of class CQuorvelDlg, or of a class derived from it for probing) created modeless as
// the application's main window, with the folder chooser that it opens at start cancelled, and
// an empty recent-folder list of 4 places kept in memory only.
//
// The test program defines the application object (CQuorvelApp theApp;).
#pragma once

#include "tests/support/folder_chooser_driver.h"
#include "tests/ui/dialog_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ui_testing
{

template <class Dialog> class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareFramework();
        AfxGetApp()->m_pRecentFileList = std::make_unique<CRecentFileList>(4);
        m_main.emplace(m_dialog);
        testing_support::FolderChooserDriver chooser; // cancels every chooser
        ASSERT_TRUE(m_dialog.Create(nullptr));
        ASSERT_EQ(chooser.Count(), 1) << "the folder chooser opens while the dialog initialises";
        ASSERT_FALSE(chooser.GaveUp());
        ASSERT_TRUE(m_dialog.IsWindowVisible());
    }
    void TearDown() override
    {
        m_main.reset();
        m_dialog.DestroyWindow();
        AfxGetApp()->m_pRecentFileList.reset();
    }

    Dialog m_dialog;
    std::optional<MainWindowScope> m_main;
};

} // namespace ui_testing
