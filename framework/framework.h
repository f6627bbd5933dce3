// The whole framework in one include: application, windows, dialogs, controls, menus, command
// routing, data exchange, painting and the recent-file list; and the pieces built beside it
// (link control, dialog-initialisation data, folder picker).
#pragma once

#include "framework/cmd_target.h"
#include "framework/cmd_ui.h"
#include "framework/command_ids.h"
#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/dialog_init.h"
#include "framework/folder_picker.h"
#include "framework/link_control.h"
#include "framework/menu.h"
#include "framework/message_map.h"
#include "framework/paint_dc.h"
#include "framework/recent_file_list.h"
#include "framework/win_app.h"
#include "framework/wnd.h"
#include "strings/cstring.h"
