// What a host asks of a search, the checks of the search button, and the
// whole-walk helper of hosts that show every match at once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/search_walk.h"
#include "core/text_template.h"

struct search_request {
  int disk_position = -1;   // 0-based disk; -1 when none is selected
  int channel_choice = 0;   // 0 = All, 1..128 one channel
  char type_letter = 'T';   // T, R, C, A or M
  int64_t query_start = 0;  // wall-clock seconds (common/wall_clock.h)
  int64_t query_end = 0;
};

// Checks made after the disk refresh, in the dialog's order. nullptr when the
// search may run, else the message key (messages.h).
const char* check_search_request(int disk_count, const search_request& request);

// The channel of a typed channel text: its leading decimal number, 1 when
// that gives 0.
int channel_from_typed_text(const char* text);

// The record-type letter of the type selector's text: each translated
// entry text gives its letter, anything else T.
char type_letter_from_text(const std::string& text, translate_fn translate);

// Sets the all-channels flag and starts the walk (begin_search); the number
// of entries of the first page. Below 1: "No record.".
int start_search(search_context& context, const search_request& request, int page_size = DEFAULT_PAGE_SIZE);

// Runs the walk page by page until it is exhausted and hands each page's
// matches, in walk order, to on_page as soon as the page is fetched. The
// context is released afterwards.
using search_page_fn = std::function<void(const recording_entry* entries, int count)>;
void walk_search_pages(search_context& context, const search_request& request, const search_page_fn& on_page,
                       int page_size = DEFAULT_PAGE_SIZE);

// The period the mounted partitions of a disk cover, from their
// work-directory records, as calendar times; false when none gives one.
bool disk_period(int disk, int64_t* first, int64_t* last);
// Every recording of a disk (all channels and types over its period), in
// walk order.
std::vector<recording_entry> every_recording(int disk);
