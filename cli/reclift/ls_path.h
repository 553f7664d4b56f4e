// What the PATH of reclift-cli ls names, read as the mount shows the tree:
// a partition folder (/mnt/idea0), a day folder (.../2024-03-14), a channel
// folder (.../001; 000 holds every channel) or one recording in it. A last
// component "*" stands for the entries of the folder before it.
#pragma once
#include <string>

enum class ls_level { partition, day, channel, recording };

struct ls_target {
  ls_level level;
  bool entries_pattern;  // the path ended in "/*"
  std::string folder;    // the partition, day or channel folder, without a final "/"
  std::string name;      // the recording's name (level recording)
};

// False when PATH has no "/ide" partition component, or a component below it
// that cannot name a folder or recording of the tree.
bool parse_ls_path(const std::string& path, ls_target* out);
