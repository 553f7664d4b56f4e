// The closing words of a download, the same for every host: what was copied
// and where, and each recording that was not, with why and what is left.
#pragma once
#include <string>
#include <vector>

#include "core/download_worker.h"

// One line each: the count and bytes copied into the destination, the
// manifest, then every recording not copied whole and every artifact an
// exporter did not make.
std::vector<std::string> download_summary_lines(const download_worker& worker,
                                                const std::string& destination);
