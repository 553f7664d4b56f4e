// The host zones the time tests run under, and recorder times inside the
// hours that their daylight-saving changes of 2024 skip or repeat.
#pragma once

inline constexpr const char* HOST_ZONES[] = {"UTC",           "America/New_York",    "Europe/Berlin",
                                             "Asia/Shanghai", "Australia/Lord_Howe", "Pacific/Chatham"};

struct change_time {
  int year, month, day, hour, minute;
  const char* what;
};

// In time order.
inline constexpr change_time CHANGE_TIMES[] = {
    {2024, 3, 10, 2, 30, "skipped in New York"},  {2024, 3, 31, 2, 30, "skipped in Berlin"},
    {2024, 4, 7, 1, 40, "repeated on Lord Howe"}, {2024, 4, 7, 3, 0, "repeated on Chatham"},
    {2024, 9, 29, 3, 0, "skipped on Chatham"},    {2024, 10, 6, 2, 10, "skipped on Lord Howe"},
    {2024, 10, 27, 2, 30, "repeated in Berlin"},  {2024, 11, 3, 1, 30, "repeated in New York"},
};
