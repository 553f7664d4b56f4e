// The process-wide skin settings: where the skin folder is and what its
// skin.ini says in sections MainSettings and MainButtons.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/ini.h"

struct SkinSettings {
  std::string folder;  // the skin folder; LoadSkinSettings drops a trailing "/"
  std::string backImageUp, backImageOver, backImageDown, backImageDisable;
  std::string mainWindowSize;
  int32_t isUseMask = 0;
  std::string minimizePosition;
  int32_t minimizeIsVisible = 0;
  std::string closePosition;
  int32_t closeIsVisible = 0;
  CIni reader;  // bound to skin.ini only when the file exists
};

// The skin folder beside a program folder (which ends with "/"): its "skin"
// entry when one exists (a file counts too), else the program folder.
std::string SkinFolderOf(const std::string& programFolder);
// folder + "/" + name, without doubling a separator folder already ends with.
std::string SkinPath(const std::string& folder, const std::string& name);

// A new record for the given program folder, not yet loaded.
std::unique_ptr<SkinSettings> MakeSkinSettings(const std::string& programFolder);

// The record of this process, created beside the program on the first call.
SkinSettings* GetSkinSettings();
// Reads skin.ini into the record; every key is absent without a skin.ini.
void LoadSkinSettings(SkinSettings* settings);
// Deletes the record; the next GetSkinSettings makes a new one.
void FreeSkinSettings();
