// --jobs N of the copying verbs: how many threads write and hash the files.
#pragma once
#include "verbs.h"

constexpr unsigned MAX_JOBS = 256;

// Takes --jobs N out of *args (the rest stays for the caller); *jobs is 0
// (one per core) without it. EXIT_OK, or EXIT_USAGE after printing what is
// wrong.
int take_jobs_arg(verb_args* args, unsigned* jobs);
