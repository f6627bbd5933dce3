// Resource ids of the dialogs and menu that the framework tests drive.
#pragma once

#define IDD_FW_FIELDS 300  // fields of each exchanged kind, a menu, and an initialisation probe
#define IDD_FW_PLAIN 301   // OK and Cancel only
#define IDD_FW_MISSING 399 // no such template
#define IDR_FW_MENU 310

#define IDC_FW_EDIT 1100
#define IDC_FW_LABEL 1101
#define IDC_FW_CHECK 1102
#define IDC_FW_COMBO 1103
#define IDC_FW_PROBE 1104
#define IDC_FW_ABSENT 1199 // no dialog has it

#define ID_FW_SELECT 32771

// A window class that counts the initialisation records it is sent (registered by the tests).
#define FW_PROBE_CLASS "QuorvelInitProbe"
