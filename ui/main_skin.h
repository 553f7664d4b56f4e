// The dialog's skin: four full-window backgrounds (normal, hover, pressed,
// disabled) composed with stretched edges, the title and four labels on the
// surface, and the minimise and close buttons cut out of the backgrounds.
#pragma once
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <string>

#include "skin_button.h"
#include "static_ex.h"

class QPainter;
class QWidget;

// Owner of the skin images.
class CLoadBmp {
 public:
  virtual ~CLoadBmp() = default;
  virtual void CreateSkinControls() = 0;

  // Loads the backgrounds in order (and the mask when useMaskImage is 1),
  // stopping at the first failure, which is reported in a message box:
  // message with every "[FilePath]" replaced by the failing path.
  bool LoadSkinBitmaps(const QString& upPath, const QString& overPath, const QString& downPath,
                       const QString& disablePath, int useMaskImage, const QString& maskPath,
                       const QString& caption, const QString& message);

  QImage m_bmpUp, m_bmpMask, m_bmpOver, m_bmpDown, m_bmpDisable;
};

// The command ids of the caption buttons.
constexpr int ID_MINIMIZE_BUTTON = 3007, ID_CLOSE_BUTTON = 3008;
// Control id of the skin's labels.
constexpr int ID_SKIN_LABEL = 0xFFFF;

class CMainSkin : public CLoadBmp {
 public:
  CMainSkin();
  ~CMainSkin() override;

  void InitSkin(int useMaskImage, QWidget* parent, const QString& upPath, const QString& overPath,
                const QString& downPath, const QString& disablePath, const QString& maskPath,
                const std::string& mainWindowSize, int isUseMask, const QString& caption,
                const QString& message);
  void CreateSkinControls() override;

  // Paints the composed background (and the title) on dc, the parent's
  // paint device; afterwards dc is clipped to the client rectangle.
  void DrawBackground(QPainter& dc, const QString& title, bool drawTitle, bool keepClip);

  // The background of a cw x ch client composed from up, whose design size
  // is w x h with halves hw, hh: corners unscaled, the bands between them
  // stretched from the one-pixel row and column at the halves.
  static QImage ComposeBackground(const QImage& up, int cw, int ch, int w, int h, int hw, int hh);

  QWidget* m_pParent = nullptr;
  int m_nWidth = 0, m_nHeight = 0;
  int m_nHalfWidth = 0, m_nHalfHeight = 0;
  QFont m_fontTitle;
  QPointer<CStaticEx> m_lblFilePath, m_lblDiskName, m_lblStartTime, m_lblEndTime, m_lblTitle;
  QPointer<CxSkinButton> m_btnMinimize, m_btnClose;

 private:
  CStaticEx* CreateLabel(const std::string& rectText, const std::string& backColorText,
                         const std::string& textColorText);
  CxSkinButton* CreateCaptionButton(int visible, const std::string& positionText, int id);
  void DrawTitle(QPainter& buffer, const QRect& client, const QString& title);
};
