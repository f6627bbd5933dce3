// Command ids and routing codes that the framework itself defines and handles.
//
// Plain #defines so that resource scripts can use them too; each is guarded so that a resource
// header spelling the same value may come first.
#pragma once

// Commands handled by the application object's base message map.
#ifndef ID_FILE_MRU_FILE1
#define ID_FILE_MRU_FILE1 57616 // first recent-file entry; the placeholder item of a menu
#endif
#ifndef ID_FILE_MRU_FILE2
#define ID_FILE_MRU_FILE2 57617
#endif
#ifndef ID_FILE_MRU_FILE3
#define ID_FILE_MRU_FILE3 57618
#endif
#ifndef ID_FILE_MRU_FILE4
#define ID_FILE_MRU_FILE4 57619
#endif
#ifndef ID_FILE_MRU_FILE16
#define ID_FILE_MRU_FILE16 57631 // the last id that a recent-file list can use
#endif
#ifndef ID_APP_ABOUT
#define ID_APP_ABOUT 57664
#endif
#ifndef ID_APP_EXIT
#define ID_APP_EXIT 57665
#endif
#ifndef ID_HELP
#define ID_HELP 57670
#endif

// Routing codes passed to CCmdTarget::OnCmdMsg: a command to carry out, or a request to bring
// the command's user-interface item (a menu item) up to date.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

// Commands (as opposed to control ids) live in this range; only they are routed past a dialog to
// the application object.
#define QUORVEL_FIRST_COMMAND_ID 0x8000u
#define QUORVEL_FIRST_SYSTEM_COMMAND 0xF000u
