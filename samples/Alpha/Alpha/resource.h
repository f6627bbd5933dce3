//{{NO_DEPENDENCIES}}
// Microsoft Visual C++ generated include file.
// Used by Alpha.rc
//
#define IDS_APP_TITLE                   103
#define IDD_ALPHA_DIALOG                102
#define IDC_ALPHA_STATUS                1000

// Next default values for new objects
//
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE        129
#define _APS_NEXT_COMMAND_VALUE         32771
#define _APS_NEXT_CONTROL_VALUE         1001
#define _APS_NEXT_SYMED_VALUE           110
#endif
#endif
