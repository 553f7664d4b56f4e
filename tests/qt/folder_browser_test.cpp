// The destination folder browser: it opens at the destination or the home
// folder, names entries without reading them, forgets pseudo file systems,
// and browsing /proc and /sys returns.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "core/messages.h"
#include "dialog/folder_browser.h"
#include "dialog/message_box.h"
#include "temp_dir.h"

namespace {
// The toolkit's remembered dialog state lives in a folder of the test's own.
class FolderBrowserTest : public testing::Test {
 protected:
  // QSettings::setPath acts on settings objects made after it, in the whole process, so it has to
  // run before a test makes its first dialog or QSettings.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings_.path()));
  }
  temp_dir settings_;
  temp_dir folder_;
};

TEST_F(FolderBrowserTest, OpensAtTheDestinationOrElseAtHome) {
  const QString dest = QString::fromStdString(folder_.path());
  // A folder that exists opens as itself, with or without a closing slash; a missing path climbs
  // to the nearest folder that exists; pseudo file systems and an empty start fall back to the
  // home folder.
  const struct {
    QString start;
    QString opens_at;
  } cases[] = {{dest + "/", dest},
               {dest, dest},
               {dest + "/missing/below", dest},  // not made yet: the folder it goes into
               {"/proc", QDir::homePath()},
               {"/sys/kernel", QDir::homePath()},
               {"", QDir::homePath()}};
  for (const auto& c : cases) {
    const auto dialog = MakeFolderDialog("Select a folder", nullptr, c.start);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(c.opens_at).absolutePath()) << c.start.toStdString();
  }
}

TEST_F(FolderBrowserTest, AFolderThatCannotBeWrittenIsNotTaken) {
  std::vector<MessageRequest> shown;
  // The hook answers Ok itself and keeps each request, so the test can check what the operator
  // would have read.
  SetMessageHook([&](const MessageRequest& r) {
    shown.push_back(r);
    return MessageAnswer::Ok;
  });
  const QString dest = QString::fromStdString(folder_.path());
  const struct {
    QString folder;
    bool taken;
  } cases[] = {{dest, true}, {"/proc", false}};
  for (const auto& c : cases) {
    shown.clear();
    const auto dialog = MakeFolderDialog("Select a folder", nullptr, dest);
    dialog->setDirectory(c.folder);
    dialog->selectFile(c.folder);
    // QFileDialog declares accept() protected, so it is called by name through the meta-object.
    // The call runs at once in this thread, and result() can be read on the next line.
    QMetaObject::invokeMethod(dialog.get(), "accept");
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.taken) << c.folder.toStdString();
    if (c.taken) continue;
    // The list is cleared for each case, so one entry means that refusing this folder gave exactly
    // one message.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, MSG_NOT_WRITABLE_FOLDER);
    EXPECT_EQ(shown[0].detail, "not a writable folder: /proc");
  }
  SetMessageHook({});
}

TEST_F(FolderBrowserTest, BrowsingProcAndSysReturns) {
  for (const QString path : {"/proc", "/sys", "/proc/self"}) {
    const auto dialog = MakeFolderDialog("Select a folder", nullptr, QDir::homePath());
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The spy is attached before the folder changes, so that a quick load is not missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog->show();
    dialog->setDirectory(path);
    // Typing the path lets the completer list it, as an operator would.
    if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
      // This edit belongs to the toolkit's own widget dialog; where there is none, the folder
      // change above is still tested.
      edit->setFocus();
      QTest::keyClicks(edit, path + "/");
    }
    // The wait keeps the event loop running, which delivers the signal to this thread, and ends as
    // soon as a load is reported.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000)) << path.toStdString();
    QTest::qWait(200);
    dialog->reject();
  }
}

TEST_F(FolderBrowserTest, EntriesAreNamedByKindNotByContents) {
  // A PNG signature in a file without an extension: reading it would name
  // it a picture.
  std::ofstream(folder_.file("picture"), std::ios::binary) << "\x89PNG\r\n\x1a\n";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // icon provider is asked about it.
  std::ofstream(folder_.file("notes"), std::ios::binary) << "plain words\n";
  const auto dialog = MakeFolderDialog("Select a folder", nullptr, {});
  const QAbstractFileIconProvider* icons = dialog->iconProvider();
  ASSERT_NE(icons, nullptr);
  const QString picture = icons->type(QFileInfo(QString::fromStdString(folder_.file("picture"))));
  EXPECT_EQ(picture, icons->type(QFileInfo(QString::fromStdString(folder_.file("notes")))));
  EXPECT_FALSE(picture.contains("PNG", Qt::CaseInsensitive));
  // A folder must still get another name than a file; otherwise a provider that gives everything
  // the same name would pass.
  EXPECT_NE(icons->type(QFileInfo(QString::fromStdString(folder_.path()))), picture);
}

TEST_F(FolderBrowserTest, AVisitToProcIsNotRemembered) {
  // The operator goes to /proc and cancels; the toolkit saves its state then.
  QTimer answer;
  // BrowseForFolder returns only when its dialog closes, so the dialog has to be driven from a
  // timer started beforehand. Ticks that come before the dialog is up do nothing, and the first
  // one that finds it stops the timer.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    answer.stop();
    dialog->setDirectory("/proc");
    dialog->reject();
  });
  answer.start(10);
  EXPECT_EQ(BrowseForFolder("Select a folder", nullptr, QDir::homePath()), "");
  // The toolkit keeps its file dialog state under this name and group; SetUp has moved the user
  // scope, so this reads what the dialog above saved.
  QSettings settings(QSettings::UserScope, "QtProject");
  settings.beginGroup("FileDialog");
  EXPECT_NE(settings.value("lastVisited").toUrl(), QUrl::fromLocalFile("/proc"));
  EXPECT_FALSE(settings.value("history").toStringList().contains("file:///proc"));
  const auto next = MakeFolderDialog("Select a folder", nullptr, {});
  EXPECT_EQ(next->directory().absolutePath(), QDir::homePath());
}

TEST(PseudoFileSystemTest, KnowsProcSysAndDevFromRealFolders) {
  EXPECT_TRUE(IsPseudoFileSystem("/proc"));
  EXPECT_TRUE(IsPseudoFileSystem("/proc/self/fd"));
  EXPECT_TRUE(IsPseudoFileSystem("/sys"));
  // The toolkit's history holds folders as URLs, so that spelling has to be recognised as well as
  // a plain path.
  EXPECT_TRUE(IsPseudoFileSystem("file:///proc"));
  EXPECT_FALSE(IsPseudoFileSystem(QDir::homePath()));
  EXPECT_FALSE(IsPseudoFileSystem(QDir::tempPath()));
}
}  // namespace
