// Large memory copies filled at once (the index copy, the kept directory
// sectors): asking for huge pages, where the system offers them, turns a
// thousand page faults on first touch into a few.
#pragma once
#include <cstddef>

// Advises the whole 2 MiB pages within [data, data + bytes); nothing when the
// system does not offer them.
void advise_huge_pages(void* data, size_t bytes);
