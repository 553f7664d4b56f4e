// The dialog right after start: window, controls, texts, ranges, states,
// rectangles, the disk list, the keyboard filter and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QProcess>
#include <QTreeView>
#include <memory>

#include "core/disk_access.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "mount_fixture.h"

namespace {
using namespace control_id;

// Builds a CRecliftDlg in each test and checks what it shows before any search: window, control
// rectangles, texts, ranges and the way keys and closing act on it. StartupTest puts an empty
// drive list and a message recorder in place before the dialog exists, so the results don't depend
// on the machine's disks. Controls are reached by id through Control() or button() and cast to
// their Qt class. DiskListTest stands apart from that fixture because the number of disks is its
// parameter. Tests that send keys or force a repaint show the window and wait for it first.
QStringList combo_texts(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Both members are built before a test body and outlive the dialog that is local to it, so the
// drive list is empty for the dialog's whole life. Tests read messages_ to prove that no message
// appeared.
class StartupTest : public testing::Test {
 protected:
  drive_env no_drives_{{}};
  message_log messages_;
};

TEST_F(StartupTest, WindowIsFramelessTemplateSizedAndCaptioned) {
  CRecliftDlg dialog;
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(dialog.windowFlags() & Qt::Window);
  EXPECT_EQ(dialog.size(), QSize(501, 472));
  // The version is written out here and in the --write title test, while the next test compares
  // with RECLIFT_VERSION. A new version number therefore has to be changed in these literals too.
  EXPECT_EQ(dialog.windowTitle(), "Reclift V1.12.0");
  EXPECT_FALSE(dialog.windowIcon().isNull());
}

// The caption's version is the program's: --version says the same.
TEST_F(StartupTest, TheCaptionAndVersionOptionGiveOneVersion) {
  CRecliftDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QString("Reclift V") + RECLIFT_VERSION);
  QProcess program;
  program.start(RECLIFT_PROGRAM, {"--version"});
  // False when the program could not start or still runs after 20 seconds; the assertion then ends
  // the test before output is compared. The output must match exactly, with its single newline.
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("reclift ") + RECLIFT_VERSION + "\n");
}

// Read-only is the default; a run with --write says so in its title.
TEST_F(StartupTest, TitleSaysWhenRepairsReachTheDisks) {
  choose_disk_access(true);
  {
    CRecliftDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Reclift V1.12.0 [--write: repairs reach the disks]");
  }
  // The access choice outlives the dialog, so it is put back by hand. That serves the second
  // dialog below and also the tests that run later in this process.
  choose_disk_access(false);
  CRecliftDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Reclift V1.12.0");
}

TEST_F(StartupTest, ControlsSitAtTheirRectangles) {
  CRecliftDlg dialog;
  // Mapping corners and not sizes decides the last pixel. A button from y 219 to y 233 in dialog
  // units maps to 355 (from 355.875) and 378 (from 378.625), so it is 23 high; its height of 14
  // mapped by itself would give 22.
  const struct {
    int id;
    QRect rect;
  } expected[] = {
      // Client pixels.
      {DISK, {99, 43, 95, 21}},
      {CHANNEL, {222, 43, 95, 21}},
      {TYPE, {345, 43, 95, 21}},
      {START_DATE, {99, 70, 95, 21}},
      {START_TIME, {222, 70, 95, 21}},
      {END_DATE, {99, 98, 95, 21}},
      {END_TIME, {222, 98, 95, 21}},
      {LIST, {2, 129, 498, 224}},
      {PATH, {97, 404, 355, 26}},
      {PROGRESS, {17, 438, 465, 25}},
      // Dialog units mapped by their corners (x * 6 / 4, y * 13 / 8).
      {SEARCH, {406, 92, 71, 25}},
      {DOWNLOAD, {10, 355, 75, 23}},
      {CANCEL, {96, 355, 75, 23}},
      {PREV_PAGE, {240, 355, 75, 23}},
      {NEXT_PAGE, {321, 355, 75, 23}},
      {SELECT_ALL, {415, 355, 75, 23}},
      {BROWSE, {454, 404, 26, 25}},
  };
  for (const auto& e : expected) {
    QWidget* control = dialog.Control(e.id);
    // Stops at a missing control, since the next line dereferences the pointer; the id in the
    // output tells which table row failed.
    ASSERT_NE(control, nullptr) << e.id;
    EXPECT_EQ(control->geometry(), e.rect) << e.id;
  }
}

TEST_F(StartupTest, PaintPutsMovedControlsBack) {
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The list loses both position and size, the progress bar only its position, so the repaint has
  // to restore the whole rectangle and not just the corner.
  dialog.Control(LIST)->setGeometry(0, 0, 10, 10);
  dialog.Control(PROGRESS)->move(200, 200);
  // repaint() paints at once instead of queueing an event, so the geometry can be checked on the
  // next line. It does nothing for a hidden widget, hence the wait for exposure above.
  dialog.repaint();
  EXPECT_EQ(dialog.Control(LIST)->geometry(), QRect(2, 129, 498, 224));
  EXPECT_EQ(dialog.Control(PROGRESS)->geometry(), QRect(17, 438, 465, 25));
}

TEST_F(StartupTest, ButtonTextsAndStates) {
  CRecliftDlg dialog;
  const struct {
    int id;
    const char* text;
    bool enabled;
  } expected[] = {
      {SEARCH, "&Search", true},
      {DOWNLOAD, "&Download", false},
      {CANCEL, "&Cancel", false},
      {PREV_PAGE, "&Previous Page", false},
      {NEXT_PAGE, "&Next Page", false},
      {SELECT_ALL, "Select &All", true},
      {BROWSE, "...", true},
  };
  for (const auto& e : expected) {
    QPushButton* b = button(dialog, e.id);
    ASSERT_NE(b, nullptr) << e.text;
    // The ampersand is part of the text and marks the letter that works with Alt, so a lost
    // mnemonic fails here as well.
    EXPECT_EQ(b->text(), e.text);
    EXPECT_EQ(b->isEnabled(), e.enabled) << e.text;
  }
  EXPECT_TRUE(dialog.m_list->isEnabled());
  EXPECT_EQ(dialog.m_list->palette().color(QPalette::Text), ColorFromRef(dialog.m_listColors.text));
}

TEST_F(StartupTest, SelectorsHoldTheirEntries) {
  CRecliftDlg dialog;
  auto* channel = qobject_cast<QComboBox*>(dialog.Control(CHANNEL));
  // With "All" at index 0, channel n sits at index n: 129 entries, the last one "Channel 128" at
  // index 128.
  QStringList channels{"All"};
  for (int n = 1; n <= 128; ++n) channels << QString("Channel %1").arg(n);
  EXPECT_EQ(combo_texts(channel), channels);
  EXPECT_EQ(channel->currentIndex(), 0);

  auto* type = qobject_cast<QComboBox*>(dialog.Control(TYPE));
  // No language file is set in this test, so these are the texts as the program holds them. Their
  // order matters: the translation tests pick the alarm type by its index 3.
  EXPECT_EQ(combo_texts(type), (QStringList{"全部录像", "普通录像", "卡号录像", "报警录像", "动检录像"}));
  EXPECT_EQ(type->currentIndex(), 0);
  // isHidden() is true only for a widget that was hidden itself. isVisible() would prove nothing
  // here, because it is false for every control of a dialog that was never shown.
  EXPECT_TRUE(type->isHidden());

  auto* disk = qobject_cast<QComboBox*>(dialog.Control(DISK));
  EXPECT_EQ(disk->count(), 0);
  // An empty combo box has no current entry, which Qt reports as -1.
  EXPECT_EQ(disk->currentIndex(), -1);
}

TEST_F(StartupTest, PickersShowYesterdayToNowWithinTheAllowedRange) {
  const QDateTime before = QDateTime::currentDateTime();
  CRecliftDlg dialog;
  // The dialog reads the clock somewhere between the two readings, so its end time is checked
  // against both and the test does not fail when a second passes during construction.
  const QDateTime after = QDateTime::currentDateTime();
  auto* start_date = qobject_cast<QDateEdit*>(dialog.Control(START_DATE));
  auto* end_date = qobject_cast<QDateEdit*>(dialog.Control(END_DATE));
  auto* start_time = qobject_cast<QTimeEdit*>(dialog.Control(START_TIME));
  auto* end_time = qobject_cast<QTimeEdit*>(dialog.Control(END_TIME));
  ASSERT_TRUE(start_date && end_date && start_time && end_time);

  EXPECT_EQ(dialog.m_endDate, dialog.m_endTime);
  // The start lies exactly 86400 seconds, one day, before the end. Date and time pickers of one
  // side share one moment, which is why m_endDate and m_endTime are equal.
  EXPECT_EQ(dialog.m_startDate, dialog.m_endDate - 86400);
  // The host's date and time of day, held as recorder (wall-clock) seconds.
  EXPECT_GE(dialog.m_endDate, QDateTime(before.date(), before.time(), Qt::UTC).toSecsSinceEpoch());
  // The local date and time are relabelled as UTC, not converted: 14:00 on the host's clock counts
  // as 14:00 UTC. Converting instead would shift the value by the host's zone offset.
  EXPECT_LE(dialog.m_endDate, QDateTime(after.date(), after.time(), Qt::UTC).toSecsSinceEpoch());
  const QDateTime end = QDateTime::fromSecsSinceEpoch(dialog.m_endDate, Qt::UTC);
  // Read back as UTC, where no summer time intervenes, so the start shows the same time of day as
  // the end, on the day before.
  const QDateTime start = QDateTime::fromSecsSinceEpoch(dialog.m_startDate, Qt::UTC);
  EXPECT_EQ(end_date->date(), end.date());
  EXPECT_EQ(start_date->date(), start.date());
  EXPECT_EQ(end_time->time(), QTime(end.time().hour(), end.time().minute(), end.time().second()));
  EXPECT_EQ(start_time->time(), QTime(start.time().hour(), start.time().minute(), start.time().second()));

  for (QDateEdit* picker : {start_date, end_date}) {
    EXPECT_EQ(picker->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(picker->maximumDate(), QDate(2099, 12, 31));
    // One day outside either limit is tried: 1999-12-31 must become 2000-01-01 and 2100-01-01 must
    // become 2099-12-31, so the picker pulls a date to the nearer limit and does not ignore it.
    picker->setDate(QDate(1999, 12, 31));
    EXPECT_EQ(picker->date(), QDate(2000, 1, 1));
    picker->setDate(QDate(2100, 1, 1));
    EXPECT_EQ(picker->date(), QDate(2099, 12, 31));
    EXPECT_TRUE(picker->displayFormat().contains("yyyy"));
  }
}

TEST_F(StartupTest, ListProgressAndDestination) {
  CRecliftDlg dialog;
  QTreeView* list = dialog.m_list;
  ASSERT_EQ(list->model()->columnCount(), 6);
  const char* headings[] = {"Index", "Disk Name", "Start Time", "End Time", "Channel", "File Size"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal).toString(), headings[i]);
  EXPECT_EQ(list->model()->rowCount(), 0);
  // Selecting by rows means that a click on one cell marks the whole recording.
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

  auto* progress = qobject_cast<QProgressBar*>(dialog.Control(PROGRESS));
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 100);
  EXPECT_EQ(progress->value(), 0);

  auto* path = qobject_cast<QLineEdit*>(dialog.Control(PATH));
  EXPECT_TRUE(path->isReadOnly());
  // The trailing slash belongs to the stored folder as well as to the shown text, so the field and
  // m_strPath are both compared with it.
  EXPECT_EQ(path->text(), QDir::homePath() + "/");
  EXPECT_EQ(dialog.m_strPath, QDir::homePath() + "/");
}

TEST_F(StartupTest, EscapeAndReturnDoNothing) {
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  int searches = 0;
  QObject::connect(button(dialog, SEARCH), &QPushButton::clicked, [&] { ++searches; });
  button(dialog, SEARCH)->setFocus();
  // By default a QDialog rejects on Escape and clicks a button on Return or Enter. Each key goes
  // to the focused button and to the dialog itself, because either one could act on it.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(button(dialog, SEARCH), key);
    QTest::keyClick(&dialog, key);
  }
  EXPECT_TRUE(dialog.isVisible());
  // Zero is QDialog::Rejected and also the result before any closing, so it only rules out an
  // accepted dialog; isVisible() above is what shows that Escape did not close it.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(searches, 0);
  EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(StartupTest, AltAndTheMnemonicPressAButton) {
  CRecliftDlg dialog;
  dialog.show();
  dialog.activateWindow();
  // Qt delivers shortcuts to the active window only, so being exposed, which is enough for the
  // other tests, does not suffice here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  int searches = 0, selects = 0;
  QObject::connect(button(dialog, SEARCH), &QPushButton::clicked, [&] { ++searches; });
  QObject::connect(button(dialog, SELECT_ALL), &QPushButton::clicked, [&] { ++selects; });
  QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
  QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
  // A mnemonic shows the press briefly before it clicks.
  for (int wait = 0; wait < 100 && searches + selects < 2; ++wait) QTest::qWait(20);
  // The wait above ends once both clicks are counted, or after 100 rounds of 20 ms, about 2
  // seconds. Exact counts also catch a mnemonic that presses the other button or presses twice.
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(selects, 1);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(StartupTest, CloseEndsTheDialogWithoutAQuestionWhenIdle) {
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // With no download running, closing must not ask for confirmation; a question would have been
  // recorded here.
  EXPECT_TRUE(messages_.shown().empty());
}

class DiskListTest : public testing::TestWithParam<int> {};

TEST_P(DiskListTest, OneEntryPerZizoDiskInDiskOrder) {
  const int disks = GetParam();
  // Declared before the drives and the dialog, so on leaving the test the dialog goes first, then
  // the drives, then the images.
  std::vector<sparse_disk> images;
  for (int i = 0; i < disks; ++i) images.push_back(make_test_disk(1, i));
  // No image at all must not fall back to the machine's own disks.
  std::unique_ptr<drive_env> none;
  std::unique_ptr<image_drives> drives;
  if (disks == 0)
    none = std::make_unique<drive_env>(std::vector<std::string>{});
  else
    drives = std::make_unique<image_drives>(images);
  message_log messages;
  CRecliftDlg dialog;
  auto* disk = qobject_cast<QComboBox*>(dialog.Control(DISK));
  QStringList expected;
  // Names count from 1 while the images count from 0, so image 0 appears as "Disk 1".
  for (int n = 1; n <= disks; ++n) expected << QString("Disk %1").arg(n);
  EXPECT_EQ(combo_texts(disk), expected);
  EXPECT_EQ(disk->currentIndex(), disks ? 0 : -1);
  EXPECT_EQ(dialog.m_nDiskCount, disks);
}

// Zero covers the empty box. Eleven takes the names past one digit, where sorting them as text
// would put "Disk 10" before "Disk 2".
INSTANTIATE_TEST_SUITE_P(Counts, DiskListTest, testing::Values(0, 3, 11));
}  // namespace

namespace {
// Tab walks the controls as they lie, left to right and top to bottom, and
// the check box and the disk box show plainly that they have the focus.
TEST_F(StartupTest, TabFollowsTheLayoutAndFocusIsVisible) {
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QWidget* first = dialog.Control(DISK);
  first->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));
  // Holds the controls in the order the focus reaches them, starting at the disk box, which is
  // also where the round has to end.
  std::vector<QWidget*> walked{first};
  // The limit of 40 presses ends the loop if Tab never returns to the disk box.
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus can land on a widget inside a control, so the loop below climbs to the nearest
    // parent that carries a controlId, or to the list, and yields null when there is none.
    QWidget* now = QApplication::focusWidget();
    while (now && now->property("controlId").isNull() && now != dialog.m_list) now = now->parentWidget();
    if (!now || now == first) break;
    // A date or time picker uses Tab to step through its own sections, so several presses may stay
    // in one control; it is recorded once.
    if (now != walked.back()) walked.push_back(now);
  }
  ASSERT_GE(walked.size(), 15u);
  // Each control lies right of the one before on its row, or on a row below.
  for (size_t i = 1; i < walked.size(); ++i) {
    // Positions are mapped into the dialog, so controls with different parents can be compared.
    const QRect a(walked[i - 1]->mapTo(&dialog, QPoint(0, 0)), walked[i - 1]->size());
    const QRect b(walked[i]->mapTo(&dialog, QPoint(0, 0)), walked[i]->size());
    // Two controls share a row when the second's centre lies within the first's height. From (99,
    // 70), 21 high, the rows 70 to 90 count: a control at (222, 70) has its centre at 80 and must
    // lie further right, one at (99, 98) has it at 108 and counts as a lower row.
    const bool same_row = b.center().y() < a.bottom() && b.center().y() > a.top();
    EXPECT_TRUE(same_row ? b.left() > a.left() : b.center().y() > a.center().y())
        << walked[i - 1]->property("controlId").toInt() << " then "
        << walked[i]->property("controlId").toInt();
  }
  // The loop stops before adding the first control again, so the last entry is the one from which
  // Tab wraps round to the disk box.
  EXPECT_EQ(walked.back()->property("controlId").toInt(), BROWSE);

  for (int id : {DISK, RECOVERED}) {
    QWidget* control = dialog.Control(id);
    control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }));
    ASSERT_NE(dialog.m_focusRing->Around(), nullptr) << id;
    EXPECT_EQ(dialog.m_focusRing->Around(), control);
    // The ring has to enclose the control completely, not merely overlap it.
    EXPECT_TRUE(dialog.m_focusRing->geometry().contains(control->geometry())) << id;
  }
  // A date picker gets no ring, so moving the focus there must also remove the one left around the
  // check box.
  dialog.Control(START_DATE)->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Control(START_DATE)->hasFocus(); }));
  EXPECT_EQ(dialog.m_focusRing->Around(), nullptr);
}
}  // namespace
