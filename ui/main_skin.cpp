/*
 * Builds the dialog's skin and paints its background. InitSkin loads the images, sizes the parent,
 * records the design size and its halves, and then creates the labels and the caption buttons,
 * whose looks are cut from the loaded backgrounds. DrawBackground later composes a client-sized
 * image from the normal background and that design size, adds the title when asked, and copies it
 * out in one piece. Without a parent no controls are created and nothing is painted.
 */
#include "main_skin.h"

#include <QPainter>
#include <QWidget>

#include "bitmap_ops.h"
#include "skin_font.h"
#include "skin_message.h"
#include "skin_settings.h"
#include "skin_values.h"
#include "translate_ui.h"

namespace {
// Colour of the dialog where no background image exists.
const QColor NO_BACKGROUND(40, 40, 40);

QFont make_skin_font(int cellHeight, int weight) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return FontWithCellHeight(font, cellHeight);
}

// A plain source copy and a stretch of a source rectangle, both unsmoothed.
void copy(QPainter& dc, int x, int y, const QImage& src, int sx, int sy, int w, int h) {
  if (w > 0 && h > 0) dc.drawImage(QPoint(x, y), src, QRect(sx, sy, w, h));
}
void stretch(QPainter& dc, int x, int y, int w, int h, const QImage& src, int sx, int sy, int sw, int sh) {
  if (w > 0 && h > 0 && sw > 0 && sh > 0) dc.drawImage(QRect(x, y, w, h), src, QRect(sx, sy, sw, sh));
}
}  // namespace

bool CLoadBmp::LoadSkinBitmaps(const QString& upPath, const QString& overPath, const QString& downPath,
                               const QString& disablePath, int useMaskImage, const QString& maskPath,
                               const QString& caption, const QString& message) {
  struct wanted {
    QImage* image;
    const QString* path;
  };
  const wanted images[] = {{&m_bmpUp, &upPath},
                           {&m_bmpOver, &overPath},
                           {&m_bmpDown, &downPath},
                           {&m_bmpDisable, &disablePath},
                           {&m_bmpMask, &maskPath}};
  // The mask stands last in the table, so a count of 4 leaves it out; values other than 1 never
  // load it.
  const int count = useMaskImage == 1 ? 5 : 4;
  for (int i = 0; i < count; ++i) {
    // LoadBackgroundBitmap empties its image before it tries to load, so the failing one ends null
    // while those after it keep what they had.
    if (LoadBackgroundBitmap(*images[i].image, *images[i].path)) continue;
    QString text = message;
    text.replace(QLatin1String("[FilePath]"), *images[i].path);
    ShowSkinMessage(caption, text);
    return false;
  }
  return true;
}

CMainSkin::CMainSkin() : m_fontTitle(QStringLiteral("宋体")) {
  m_fontTitle.setStyleHint(QFont::SansSerif);
  m_fontTitle.setPointSize(12);
}

CMainSkin::~CMainSkin() = default;

void CMainSkin::InitSkin(int useMaskImage, QWidget* parent, const QString& upPath, const QString& overPath,
                         const QString& downPath, const QString& disablePath, const QString& maskPath,
                         const std::string& mainWindowSize, int isUseMask, const QString& caption,
                         const QString& message) {
  m_pParent = parent;
  // Setup goes on after a failed load; ComposeBackground then fills with a plain colour if m_bmpUp
  // is null.
  LoadSkinBitmaps(upPath, overPath, downPath, disablePath, useMaskImage, maskPath, caption, message);
  const QSize size = ParseSize(mainWindowSize);
  if (isUseMask && m_pParent) {
    m_pParent->move(0, 0);
    // Equal minimum and maximum sizes mean a fixed window, which resize could not change, so the
    // fixed size itself is set anew.
    if (m_pParent->minimumSize() == m_pParent->maximumSize())
      m_pParent->setFixedSize(size);
    else
      m_pParent->resize(size);
    m_pParent->update();
  }
  m_nWidth = size.width();
  m_nHeight = size.height();
  // Integer halves put the odd pixel on the right and bottom: a width of 801 splits into 400 and
  // 401.
  m_nHalfWidth = m_nWidth / 2;
  m_nHalfHeight = m_nHeight / 2;
  // Comes last because the controls need the parent and the buttons are cut from the images.
  CreateSkinControls();
}

void CMainSkin::CreateSkinControls() {
  if (!m_pParent) return;
  const QFont labelFont = make_skin_font(15, 400);
  const QFont titleFont = make_skin_font(16, 600);
  struct label {
    QPointer<CStaticEx>* member;
    const char* rect;
    const char* key;
    const QFont* font;
  };
  const label labels[] = {
      {&m_lblFilePath, "28,407,88,424", "File Path:", &labelFont},
      {&m_lblDiskName, "28,47,90,62", "Disk Name", &labelFont},
      {&m_lblStartTime, "28,72,90,92", "Start Time", &labelFont},
      {&m_lblEndTime, "28,100,90,120", "End Time", &labelFont},
      {&m_lblTitle, "49,9,222,29", "Reclift V1.12.0", &titleFont},
  };
  for (const label& l : labels) {
    CStaticEx* created = CreateLabel(l.rect, "23,23,23", "0,0,0");
    created->SetText(TranslateUi(l.key));
    created->m_font = *l.font;
    *l.member = created;
  }
  m_lblTitle->m_crText = MakeColorRef(248, 248, 246);
  m_lblTitle->update();

  const SkinSettings* settings = GetSkinSettings();
  const SkinSettings none;
  const SkinSettings& s = settings ? *settings : none;
  m_btnMinimize = CreateCaptionButton(s.minimizeIsVisible, s.minimizePosition, ID_MINIMIZE_BUTTON);
  m_btnClose = CreateCaptionButton(s.closeIsVisible, s.closePosition, ID_CLOSE_BUTTON);
}

CStaticEx* CMainSkin::CreateLabel(const std::string& rectText, const std::string& backColorText,
                                  const std::string& textColorText) {
  auto* label = new CStaticEx(m_pParent);
  label->setProperty("controlId", ID_SKIN_LABEL);
  label->setGeometry(ParseRect(rectText).ToQRect());
  label->m_crBack = ParseColor(backColorText);
  label->m_crText = ParseColor(textColorText);
  label->show();
  return label;
}

CxSkinButton* CMainSkin::CreateCaptionButton(int visible, const std::string& positionText, int id) {
  // A hidden button is still created, with an empty rectangle: CutBitmap refuses that and its four
  // images stay null.
  const SkinRect r = visible ? ParseRect(positionText) : SkinRect{};
  // Each look is the background's own pixels at the button's place.
  QImage normal, hover, pressed, disabled;
  CutBitmap(m_bmpUp, &normal, r.left, r.top, r.right, r.bottom);
  CutBitmap(m_bmpOver, &hover, r.left, r.top, r.right, r.bottom);
  CutBitmap(m_bmpDown, &pressed, r.left, r.top, r.right, r.bottom);
  CutBitmap(m_bmpDisable, &disabled, r.left, r.top, r.right, r.bottom);
  auto* button = new CxSkinButton(m_pParent);
  button->setProperty("controlId", id);
  button->setGeometry(r.ToQRect());
  // The pressed look is passed before the hover look, unlike the order in which they were cut.
  button->SetSkinBitmaps(&normal, &pressed, &hover, &disabled);
  button->show();
  return button;
}

QImage CMainSkin::ComposeBackground(const QImage& up, int cw, int ch, int w, int h, int hw, int hh) {
  QImage buffer(std::max(cw, 0), std::max(ch, 0), QImage::Format_RGB32);
  if (buffer.isNull()) return buffer;
  buffer.fill(NO_BACKGROUND);
  if (up.isNull()) return buffer;
  QPainter dc(&buffer);
  dc.setCompositionMode(QPainter::CompositionMode_Source);
  // With a design of 800 x 600 split at 400 and 300, a 1000 x 700 client gives dx 200 and dy 100.
  // The right half then starts at x 600, and the gap from 400 to 600 is filled from source column
  // 400; the rows from 300 to 400 come from source row 300.
  const int dx = cw - w, dy = ch - h;
  if (cw > w && ch > h) {
    copy(dc, 0, 0, up, 0, 0, hw, hh);
    copy(dc, hw + dx, 0, up, hw, 0, w - hw, hh);
    copy(dc, 0, hh + dy, up, 0, hh, hw, h - hh);
    copy(dc, hw + dx, hh + dy, up, hw, hh, w - hw, h - hh);
    stretch(dc, hw, 0, dx, hh, up, hw, 0, 1, hh);
    stretch(dc, hw, hh + dy, dx, h - hh, up, hw, hh, 1, h - hh);
    stretch(dc, 0, hh, hw, dy, up, 0, hh, hw, 1);
    stretch(dc, hw + dx, hh, w - hw, dy, up, hw, hh, w - hw, 1);
    // The centre, where both gaps cross, takes the single pixel at the halves.
    stretch(dc, hw, hh, dx, dy, up, hw, hh, 1, 1);
  } else if (cw > w) {
    copy(dc, 0, 0, up, 0, 0, hw, ch);
    copy(dc, hw + dx, 0, up, hw, 0, w - hw, ch);
    stretch(dc, hw, 0, dx, ch, up, hw, 0, 1, h);
  } else if (ch > h) {
    copy(dc, 0, 0, up, 0, 0, cw, hh);
    copy(dc, 0, hh + dy, up, 0, hh, cw, h - hh);
    stretch(dc, 0, hh, cw, dy, up, 0, hh, w, 1);
  } else {
    // A client no larger than the design either way shows the top left part unscaled.
    copy(dc, 0, 0, up, 0, 0, cw, ch);
  }
  return buffer;
}

void CMainSkin::DrawBackground(QPainter& dc, const QString& title, bool drawTitle, bool keepClip) {
  if (!m_pParent) return;
  const QRect client = m_pParent->rect();
  QImage buffer = ComposeBackground(m_bmpUp, client.width(), client.height(), m_nWidth, m_nHeight,
                                    m_nHalfWidth, m_nHalfHeight);
  // keepClip matters just for the copy below; afterwards the client rectangle replaces the clip in
  // either case.
  if (!keepClip) dc.setClipping(false);
  if (drawTitle && !buffer.isNull()) {
    // The painter's scope closes before the buffer is drawn. It starts with the parent's font
    // because DrawTitle measures its line height from it.
    QPainter painter(&buffer);
    painter.setFont(m_pParent->font());
    DrawTitle(painter, client, title);
  }
  dc.drawImage(0, 0, buffer);
  dc.setClipRect(client);
}

void CMainSkin::DrawTitle(QPainter& buffer, const QRect& client, const QString& title) {
  // The title's box is as high as a line of the buffer's own font.
  const int textHeight = QFontMetrics(buffer.font()).height();
  buffer.setFont(m_fontTitle);
  buffer.setPen(Qt::black);
  // QRect corners are inclusive, hence the -1: a client 400 wide gives x 15 to 329, which leaves
  // 70 pixels free on the right.
  const QRect box(QPoint(15, 5), QPoint(client.width() - 70 - 1, textHeight + 5 - 1));
  buffer.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title);
}
