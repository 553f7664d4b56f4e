// The single-instance marker: in-process claims, a stale marker left by a
// killed instance, and the program itself started twice.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "dialog/single_instance.h"
#include "temp_dir.h"

namespace {
// Markers live in the temporary folder; each test gets its own.
class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Kept apart from the value, because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    had_tmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
    old_tmpdir_ = qgetenv("TMPDIR");
    // Has to happen before a marker is created, as the temporary folder decides where its socket
    // file lies.
    qputenv("TMPDIR", QByteArray::fromStdString(dir_.path()));
  }
  void TearDown() override {
    if (had_tmpdir_)
      qputenv("TMPDIR", old_tmpdir_);
    else
      qunsetenv("TMPDIR");
  }

  // What a killed owner leaves behind: the socket file, nobody listening.
  void leave_stale_marker(const std::string& name) {
    // Binding creates the socket file and closing the descriptor does not remove it. With nobody
    // listening, a later connection is refused although the file exists.
    const std::string path = dir_.file(name);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and at most size minus one bytes are copied, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
  }

  temp_dir dir_;
  bool had_tmpdir_ = false;
  QByteArray old_tmpdir_;
};

TEST_F(SingleInstanceTest, SecondClaimAsksTheOwnerToRaise) {
  SingleInstanceMarker first("Reclift-a");
  ASSERT_EQ(first.claim(), SingleInstanceMarker::Claim::Owned);
  // Attached before the second claim, so that the request cannot be missed.
  QSignalSpy raised(&first, &SingleInstanceMarker::raiseRequested);
  SingleInstanceMarker second("Reclift-a");
  EXPECT_EQ(second.claim(), SingleInstanceMarker::Claim::OtherInstanceRaised);
  EXPECT_FALSE(second.owned());
  // The wait runs the event loop in which the first marker handles the request. It succeeds only
  // if the signal arrives after the call, not during the claim above.
  EXPECT_TRUE(raised.wait(5000));
  EXPECT_EQ(raised.count(), 1);
  EXPECT_TRUE(first.owned());
}

TEST_F(SingleInstanceTest, AReleasedMarkerCanBeClaimedAgain) {
  {
    // The inner scope destroys the owner, which is what releases the marker.
    SingleInstanceMarker first("Reclift-b");
    ASSERT_EQ(first.claim(), SingleInstanceMarker::Claim::Owned);
  }
  SingleInstanceMarker again("Reclift-b");
  EXPECT_EQ(again.claim(), SingleInstanceMarker::Claim::Owned);
}

TEST_F(SingleInstanceTest, AStaleMarkerIsTakenOver) {
  leave_stale_marker("Reclift-c");
  SingleInstanceMarker next("Reclift-c");
  EXPECT_EQ(next.claim(), SingleInstanceMarker::Claim::Owned);
  // A further claim proves that the new owner really listens and has not merely removed the old
  // file.
  SingleInstanceMarker after("Reclift-c");
  EXPECT_EQ(after.claim(), SingleInstanceMarker::Claim::OtherInstanceRaised);
}

TEST_F(SingleInstanceTest, OtherRequestsDoNotRaise) {
  SingleInstanceMarker owner("Reclift-d");
  ASSERT_EQ(owner.claim(), SingleInstanceMarker::Claim::Owned);
  QSignalSpy raised(&owner, &SingleInstanceMarker::raiseRequested);
  QLocalSocket socket;
  socket.connectToServer("Reclift-d");
  ASSERT_TRUE(socket.waitForConnected(2000));
  // A connection with a line that is not a raise request.
  socket.write("quit\n");
  socket.waitForBytesWritten(2000);
  // Runs the event loop so the owner can read the line. Without it the count would be zero
  // whatever the owner does.
  QTest::qWait(100);
  EXPECT_EQ(raised.count(), 0);
}

// The program, started as a separate process without any disk, on a
// display of its own (the marker is keyed by user and display).
class ProgramTest : public SingleInstanceTest {
 protected:
  // Fatal checks in here return only from this helper, not from the calling test.
  void start(QProcess& process, const QString& display = ":7", const QStringList& args = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(dir_.path()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.path()));
    env.insert("DISPLAY", display);
    // The expected marker names are derived from DISPLAY alone, so an inherited Wayland display
    // must not play a part.
    env.remove("WAYLAND_DISPLAY");
    // No window system is contacted, so the display numbers need not exist.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SEKTAL_DRIVES", "/nonexistent/no-drive");
    process.setProcessEnvironment(env);
    process.start(RECLIFT_PROGRAM, args);
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  // The colon of the display becomes an underscore in the file name: ":7" gives "Reclift-_7" in
  // the test's folder.
  QString marker(const char* display = "_7") {
    return QString::fromStdString(dir_.path()) + "/Reclift-" + display;
  }
  // True once the marker answers.
  bool marker_answers(const QString& name) {
    // Each attempt uses a new socket and waits up to 100 ms, for 20 seconds in all. The probe
    // sends nothing, so it asks for no raise.
    return QTest::qWaitFor(
        [&] {
          QLocalSocket probe;
          probe.connectToServer(name);
          return probe.waitForConnected(100);
        },
        20000);
  }
  void stop(QProcess& process) {
    // A kill gives the program no chance to clean up, which is how the stale marker comes about.
    process.kill();
    process.waitForFinished(10000);
  }
};

TEST_F(ProgramTest, SecondStartSaysItRaisedTheFirstAndAKilledInstanceDoesNotBlockTheNext) {
  QProcess first;
  start(first);
  // The second start must wait until the first one listens, or either of them could become the
  // owner.
  ASSERT_TRUE(marker_answers(marker()));

  QProcess second;
  start(second);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  const QString said = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
  EXPECT_TRUE(said.contains("already running")) << said.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  // Killed: its marker stays behind, stale.
  stop(first);
  ASSERT_TRUE(QFile::exists(marker()));
  QProcess third;
  start(third);
  // Still running after 1.5 seconds, where a start that found an owner would have ended by itself.
  EXPECT_FALSE(third.waitForFinished(1500));
  EXPECT_TRUE(marker_answers(marker()));
  stop(third);
}

TEST_F(ProgramTest, TheStartUpReportGoesToTheLogNotToStandardOutput) {
  const QString log = QString::fromStdString(dir_.file("reclift.log"));
  QProcess program;
  start(program, ":9", {"--log", log});
  const bool logged = QTest::qWaitFor(
      [&] {
        // Opened afresh on each attempt, because the program may not have created the log yet.
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("qv_file_sys_init");
      },
      20000);
  // Leaves time for output that might follow the log entry, before the process is stopped and its
  // standard output is read.
  QTest::qWait(200);
  stop(program);
  EXPECT_TRUE(logged);
  EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

TEST_F(ProgramTest, AStartOnAnotherDisplayRunsItsOwnInstance) {
  QProcess first;
  start(first, ":7");
  ASSERT_TRUE(marker_answers(marker("_7")));
  QProcess other;
  start(other, ":8");
  // The first instance is still running, so staying alive shows that the other display's marker is
  // not consulted.
  EXPECT_FALSE(other.waitForFinished(1500));
  EXPECT_TRUE(marker_answers(marker("_8")));
  stop(other);
  stop(first);
}
}  // namespace
