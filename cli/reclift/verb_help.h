// reclift-cli VERB --help: the verb's usage, its options and an example,
// printed before any drive is looked at.
#pragma once
#include <cstdio>

#include "verbs.h"

void print_verb_help(const verb& v, FILE* out);
