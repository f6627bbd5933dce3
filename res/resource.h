// Ids of Quorvel's resources, controls, commands and private messages.
// Plain #defines only, so that the resource compiler and C++ read the same file.
#pragma once

// Dialog templates and strings.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUORVEL_DIALOG 102
#define IDD_RUN_PROGRESS 103
#define IDD_PREVIEW 104

// The icon group and the main dialog's menu.
#define IDR_MAINFRAME 128
#define IDR_MAINMENU 128

// The About item of the main dialog's system menu. System commands keep their low four bits for
// the system, so the item answers to 16 to 31.
#define IDM_ABOUTBOX 0x0010

// Controls of the main dialog.
#define IDC_OLD_NAME 1000
#define IDC_NEW_NAME 1001
#define IDC_FOLDER 1003
#define IDC_CASE 1004
#define IDC_WHOLE 1005
#define IDC_RENAME_NAMES 1006
#define IDC_EXTENSIONS 1007
#define IDC_HOME_LINK 1008

// Controls of the run's progress window and of the preview.
#define IDC_PROGRESS_COUNTS 1010
#define IDC_PROGRESS_FOLDER 1011
#define IDC_PREVIEW_TEXT 1012
#define IDC_PROGRESS_BAR 1013

// Controls of the About box (ids are per dialog, so they may repeat the main dialog's).
#define IDC_SITE_LINK 1003
#define IDC_LICENCE_LINK 1005

// Controls that nothing addresses.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Commands.
#define ID_FILE_SELECTPATH 32771
#define ID_FILE_UNDO_RENAME 32772
#define ID_FILE_PREVIEW 32773
#define ID_FILE_KEEPCASE 32774
#define ID_FILE_MRU_FILE1 57616
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP 57670

// Carries a folder path (lParam, a NUL-terminated UTF-16 text) to the main dialog: WM_USER + 400.
#define WMU_OPEN_FOLDER 0x0590
