// The dialog's skin set-up: background and caption, window region, list
// colours, header pieces and the skinned scroll bars of the result list.
#include <QPalette>

#include "base/ini.h"
#include "base/program_folder.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"
#include "ui/bitmap_ops.h"
#include "ui/list_colors.h"
#include "ui/skin_message.h"
#include "ui/skin_scroll_wnd.h"
#include "ui/skin_settings.h"

namespace {
constexpr COLORREF REGION_KEY = MakeColorRef(255, 0, 255);
// skin.ini values are read into a 520-character buffer with its terminator.
constexpr size_t SKIN_VALUE_CHARS = 519;

// The bitmap that a key of skin.ini names inside the skin folder; a missing
// key or file leaves image empty.
void load_named_bitmap(QImage& image, const std::string& folder, const char* section, const char* key) {
  const std::string name = utf8_prefix(ini_read_string(SkinPath(folder, "skin.ini"), section, key, ""),
                                       SKIN_VALUE_CHARS);
  if (!name.empty()) LoadBitmapFile(image, QString::fromStdString(SkinPath(folder, name)));
}
}  // namespace

void CRecliftDlg::SetupSkin() {
  // The skin's own box goes through the dialog's message function.
  SetSkinMessageHandler([](const QString& caption, const QString& text) {
    ShowMessageText(nullptr, caption, text, MessageIcon::Warning);
  });
  const std::string folder = SkinFolderOf(GetDataFolder());
  m_strSkinDir = QString::fromStdString(folder);

  const SkinSettings none;
  const SkinSettings* loaded = GetSkinSettings();
  const SkinSettings& s = loaded ? *loaded : none;
  auto image = [&](const std::string& value) { return QString::fromStdString(SkinPath(folder, value)); };
  m_skin.InitSkin(0, this, image(s.backImageUp), image(s.backImageOver), image(s.backImageDown),
                  image(s.backImageDisable), "", s.mainWindowSize, s.isUseMask, Translate("System Prompt"),
                  Translate("Load background image [FilePath] failed!"));
  connect(m_skin.m_btnMinimize, &QPushButton::clicked, this, &CRecliftDlg::OnMinimizeButton);
  connect(m_skin.m_btnClose, &QPushButton::clicked, this, &CRecliftDlg::OnCloseButton);

  if (!m_skin.m_bmpUp.isNull()) {
    m_rgn = BitmapToRegion(m_skin.m_bmpUp, REGION_KEY);
    if (!m_rgn.isEmpty()) setMask(m_rgn);
  }

  m_listColors = read_list_colors(SkinPath(folder, "skin.ini"));
  QPalette palette = m_list->palette();
  palette.setColor(QPalette::All, QPalette::Base, ColorFromRef(m_listColors.background));
  palette.setColor(QPalette::All, QPalette::Window, ColorFromRef(m_listColors.background));
  if (m_listColors.selected_background)
    palette.setColor(QPalette::All, QPalette::Highlight, ColorFromRef(*m_listColors.selected_background));
  if (m_listColors.selected_text)
    palette.setColor(QPalette::All, QPalette::HighlightedText, ColorFromRef(*m_listColors.selected_text));
  m_list->setPalette(palette);

  load_named_bitmap(m_bmpHeaderStart, folder, "LstHeader", "bmpStart");
  load_named_bitmap(m_bmpHeaderSpan, folder, "LstHeader", "bmpSpan");
  load_named_bitmap(m_bmpHeaderEnd, folder, "LstHeader", "bmpEnd");
  load_named_bitmap(m_bmpScrollBar, folder, "ScrollWnd", "ScrollbarImage");
  m_list->SetHeaderBitmaps(&m_bmpHeaderStart, &m_bmpHeaderSpan, &m_bmpHeaderEnd);

  m_pScrollWnd = new CSkinScrollWnd;
  m_pScrollWnd->WrapControl(m_list, &m_bmpScrollBar);
  m_pScrollWnd->show();
}
