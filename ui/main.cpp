// The one application object of Quorvel.exe. It is constructed before every other static object
// of the program (the engine's FolderStack and ExtensionList come after it) and destroyed after
// them.
#include "ui/quorvel_app.h"

CQuorvelApp theApp __attribute__((init_priority(101)));
