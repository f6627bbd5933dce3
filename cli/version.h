// The text of --version: the program's version and, when the build knew it, the commit it was
// built from.
#pragma once

#include <string>

std::string CliVersionText();
