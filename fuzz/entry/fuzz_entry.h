// Entry functions shared by the libFuzzer targets and the regression test:
// each takes one input, runs it through the code it aims at and returns 0.
// A fault shows as a crash or a sanitizer report, never as a return value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The input laid over the system-area sectors of a small valid partition
// (volume_overlay_sectors, in that order), then start-up, the status dump,
// the day listing, every channel's listing of each day and reading every
// listed recording through the streams.
int fuzz_whole_volume(const uint8_t* data, size_t size);

// "mode\npath" (no newline: the whole input is the path, mode "rb"):
// qv_fopen and stream calls (reading, or writing for any other mode), then
// qv_findfirst/next/close, on a valid image with player and log areas.
int fuzz_paths(const uint8_t* data, size_t size);

// "section\nkey\n" followed by the file text: the INI reader, the language
// lookup and the skin.ini value grammar.
int fuzz_ini(const uint8_t* data, size_t size);

// A BMP file: loaded as a skin image, then cut, composed and turned into a
// window region. Built only with the skin library.
int fuzz_bmp(const uint8_t* data, size_t size);

// Seed inputs made from the test images, by target name ("whole_volume",
// "paths"; the INI and bitmap seeds are the committed files under
// fuzz/corpus); each pair is a file name and its bytes.
using fuzz_seed = std::pair<std::string, std::vector<uint8_t>>;
std::vector<fuzz_seed> fuzz_seeds(const std::string& target);
