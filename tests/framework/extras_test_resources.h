// Resource ids of the dialogs that the link-control and dialog-initialisation tests drive.
#pragma once

#define IDD_TEST_LINKS 200         // OK and two links, configured like an About box
#define IDD_TEST_EMPTY_INIT 201    // one link; initialisation data without records
#define IDD_TEST_DAMAGED_INIT 202  // one link; a record whose length runs past the resource
#define IDD_TEST_NO_INIT 203       // one link; no initialisation data at all
#define IDD_TEST_PREFIX_LINK 204   // one link with a prefix and an address
#define IDD_TEST_OTHER_MESSAGE 205 // one link; records it must not take
#define IDD_TEST_LINK_AND_EDIT 206 // OK, an edit and a link, like the main dialog

#define IDC_SITE_LINK 1003
#define IDC_LICENCE_LINK 1005
#define IDC_MISSING 1099 // no dialog has it
#define IDC_TEST_EDIT 1000
#define IDC_HOME_LINK 1008
