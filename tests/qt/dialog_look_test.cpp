// The dialog's look at its fonts: column widths that cut no heading or cell
// and need no horizontal bar while the page fits, and controls that keep
// clear of each other.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "dialog/translate_qt.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"
#include "ui/skin_header.h"

namespace {
using namespace control_id;

// Every heading and every cell of the page fits its column, and the columns
// fit beside the vertical bar.
void expect_columns_fit(CRecliftDlg& dialog, const char* what) {
  CListCtrlEx* list = dialog.m_list;
  QTest::qWait(20);  // the list lays out its bars
  const QFontMetrics heading(CSkinHeaderCtrl::HeadingFont());
  int total = 0;
  for (int c = 0; c < list->model()->columnCount(); ++c) {
    const QString text = list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_LE(heading.horizontalAdvance(text) + 4, list->columnWidth(c))
        << what << ": " << text.toStdString();
    EXPECT_LE(list->ColumnContentWidth(c), list->columnWidth(c)) << what << ": " << text.toStdString();
    total += list->columnWidth(c);
  }
  EXPECT_LE(total, list->width() - 16) << what;
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << what;
}

// A dialog on 120 recordings in the language of the given file ("" none).
struct look_dialog {
  explicit look_dialog(const char* language) {
    SetLanguageFile(language);
    image.add(120, 0);
    drives = std::make_unique<drive_env>(std::vector<std::string>{image.save()});
    dialog = std::make_unique<CRecliftDlg>();
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    set_search_window(*dialog, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
  }
  ~look_dialog() { SetLanguageFile(""); }

  recording_image image;
  message_log messages;
  std::unique_ptr<drive_env> drives;
  std::unique_ptr<CRecliftDlg> dialog;
};

TEST(LookTest, ColumnsFitTheirHeadingsAndCells) {
  for (const char* language : {"", RECLIFT_LANGUAGE_FILE}) {
    look_dialog look(language);
    expect_columns_fit(*look.dialog, "empty list");
    click(*look.dialog, SEARCH);
    ASSERT_EQ(look.dialog->m_list->model()->rowCount(), 100) << language;
    expect_columns_fit(*look.dialog, "first page");
    click(*look.dialog, NEXT_PAGE);
    expect_columns_fit(*look.dialog, "second page");
  }
}

TEST(LookTest, ControlsKeepClearOfEachOther) {
  for (const char* language : {"", RECLIFT_LANGUAGE_FILE}) {
    look_dialog look(language);
    // The recovered check box shows its whole text, clear of the Search button.
    auto* recovered = qobject_cast<QCheckBox*>(look.dialog->Control(RECOVERED));
    EXPECT_LE(recovered->sizeHint().width(), recovered->width()) << language;
    QList<QWidget*> shown;
    for (QWidget* w : look.dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible() && w->property("controlId").isValid()) shown << w;
    for (QWidget* a : shown) {
      for (QWidget* b : shown) {
        if (a < b) {
          EXPECT_FALSE(a->geometry().intersects(b->geometry()))
              << a->property("controlId").toInt() << " and " << b->property("controlId").toInt();
        }
      }
    }
  }
}
}  // namespace
