// The program's entry point: linked into executables through quorvel_framework_main (with
// -municode), it hands over to the framework's entry routine.
#include "framework/win_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    return AfxWinMain(instance, previous, commandLine, show);
}
