// Where the program file lies, and where its language.ini and skin folder are.
#pragma once
#include <string>

// Folder of the running executable with a trailing "/"; the current
// directory ("./") when /proc/self/exe cannot be read.
std::string GetProgramFolder();

// The folder of language.ini and the skin folder, with a trailing "/": beside
// the program when they are there (a build tree, a private install), else
// ../share/reclift/ as installed under a prefix.
std::string GetDataFolder();
