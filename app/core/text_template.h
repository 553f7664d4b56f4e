// Texts the program's parts build for every host, through the host's
// language lookup: a key with %1, %2, ... filled in after the lookup, so a
// translation may put the values where its language wants them.
#pragma once
#include <string>
#include <vector>

using translate_fn = std::string (*)(const std::string& key);

// The key itself: the command line's English.
std::string untranslated(const std::string& key);

// translate(key) with each %N replaced by values[N - 1] (N from 1 to 9); a
// %N without a value stays as it is.
std::string fill_text(translate_fn translate, const std::string& key, const std::vector<std::string>& values);
