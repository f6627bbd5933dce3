// The ids of the resource header, which the program, its resources and these tests share.
#include "res/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace
{

// One loop compares the whole table with EXPECT, so a single run reports each id that moved, not
// just the first.
TEST(ResourceIds, Values)
{
    struct Id
    {
        const char* name;
        // Signed, because IDC_STATIC is -1.
        long value;
        long expected;
    };
    // Some numbers repeat: IDC_FOLDER and IDC_SITE_LINK are both 1003, IDC_WHOLE and
    // IDC_LICENCE_LINK both 1005. Control ids need to differ only within one dialog, and resource
    // ids only within one type. WMU_OPEN_FOLDER is listed twice to pin the sum and the final
    // number: WM_USER is 0x0400, and 1024 + 400 = 1424 = 0x0590.
    const Id ids[] = {
        {"IDD_ABOUTBOX", IDD_ABOUTBOX, 100},
        {"IDS_ABOUTBOX", IDS_ABOUTBOX, 101},
        {"IDD_QUORVEL_DIALOG", IDD_QUORVEL_DIALOG, 102},
        {"IDR_MAINFRAME", IDR_MAINFRAME, 128},
        {"IDR_MAINMENU", IDR_MAINMENU, 128},
        {"IDM_ABOUTBOX", IDM_ABOUTBOX, 16},
        {"IDC_OLD_NAME", IDC_OLD_NAME, 1000},
        {"IDC_NEW_NAME", IDC_NEW_NAME, 1001},
        {"IDC_FOLDER", IDC_FOLDER, 1003},
        {"IDC_CASE", IDC_CASE, 1004},
        {"IDC_WHOLE", IDC_WHOLE, 1005},
        {"IDC_RENAME_NAMES", IDC_RENAME_NAMES, 1006},
        {"IDC_EXTENSIONS", IDC_EXTENSIONS, 1007},
        {"IDC_HOME_LINK", IDC_HOME_LINK, 1008},
        {"IDC_SITE_LINK", IDC_SITE_LINK, 1003},
        {"IDC_LICENCE_LINK", IDC_LICENCE_LINK, 1005},
        {"IDC_STATIC", IDC_STATIC, -1},
        {"ID_FILE_SELECTPATH", ID_FILE_SELECTPATH, 32771},
        {"ID_FILE_UNDO_RENAME", ID_FILE_UNDO_RENAME, 32772},
        {"ID_FILE_PREVIEW", ID_FILE_PREVIEW, 32773},
        {"ID_FILE_KEEPCASE", ID_FILE_KEEPCASE, 32774},
        {"ID_FILE_MRU_FILE1", ID_FILE_MRU_FILE1, 57616},
        {"ID_APP_ABOUT", ID_APP_ABOUT, 57664},
        {"ID_APP_EXIT", ID_APP_EXIT, 57665},
        {"ID_HELP", ID_HELP, 57670},
        {"WMU_OPEN_FOLDER", WMU_OPEN_FOLDER, WM_USER + 400},
        {"WMU_OPEN_FOLDER", WMU_OPEN_FOLDER, 0x0590},
    };
    for (const Id& id : ids)
    {
        // The name is streamed because the failed expression reads the same for each row.
        EXPECT_EQ(id.value, id.expected) << id.name;
    }
    // The system keeps the low four bits of system commands for itself.
    EXPECT_EQ(IDM_ABOUTBOX & 0xF, 0);
}

} // namespace
