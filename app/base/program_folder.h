// Where the program file lies: language.ini and the skin folder are beside it.
#pragma once
#include <string>

// Folder of the running executable with a trailing "/"; the current
// directory ("./") when /proc/self/exe cannot be read.
std::string GetProgramFolder();
