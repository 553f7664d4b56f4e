/*
 * Locates the skin folder, binds its skin.ini to a reader and copies the values into one record
 * held for the whole process. GetSkinSettings builds that record on first use but reads no values;
 * LoadSkinSettings has to run afterwards to fill them.
 */
#include "skin_settings.h"

#include <sys/stat.h>

#include "base/program_folder.h"

namespace {
std::unique_ptr<SkinSettings>& the_settings() {
  static std::unique_ptr<SkinSettings> settings;
  return settings;
}

bool entry_exists(const std::string& path) {
  // Any stat failure, a denied directory included, counts as absent.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string SkinFolderOf(const std::string& programFolder) {
  // Plain concatenation: without the trailing "/" on programFolder, "/opt/app" would probe
  // "/opt/appskin".
  const std::string skin = programFolder + "skin";
  return entry_exists(skin) ? skin : programFolder;
}

std::string SkinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::unique_ptr<SkinSettings> MakeSkinSettings(const std::string& programFolder) {
  auto settings = std::make_unique<SkinSettings>();
  settings->folder = SkinFolderOf(programFolder);
  const std::string ini = SkinPath(settings->folder, "skin.ini");
  if (entry_exists(ini)) settings->reader.SetPath(ini);
  return settings;
}

SkinSettings* GetSkinSettings() {
  auto& settings = the_settings();
  if (!settings) settings = MakeSkinSettings(GetDataFolder());
  return settings.get();
}

void LoadSkinSettings(SkinSettings* s) {
  if (!s) return;
  // The size test keeps the root folder "/" from becoming empty, while "/opt/app/" turns into
  // "/opt/app".
  if (s->folder.size() > 1 && s->folder.back() == '/') s->folder.pop_back();
  const CIni& ini = s->reader;
  s->backImageUp = ini.GetString("MainSettings", "BackImage_Up", "");
  s->backImageOver = ini.GetString("MainSettings", "BackImage_Over", "");
  s->backImageDown = ini.GetString("MainSettings", "BackImage_Down", "");
  s->backImageDisable = ini.GetString("MainSettings", "BackImage_Disable", "");
  s->mainWindowSize = ini.GetString("MainSettings", "MainWindow_Size", "");
  s->isUseMask = ini.GetBool("MainSettings", "IsUseMask");
  s->minimizePosition = ini.GetString("MainButtons", "Minimize_Position", "");
  s->closePosition = ini.GetString("MainButtons", "Close_Position", "");
  s->minimizeIsVisible = ini.GetBool("MainButtons", "Minimize_IsVisible");
  s->closeIsVisible = ini.GetBool("MainButtons", "Close_IsVisible");
}

// Pointers handed out earlier by GetSkinSettings dangle after this, so callers must fetch the
// record again.
void FreeSkinSettings() { the_settings().reset(); }
