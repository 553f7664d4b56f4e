// The single-instance marker "Reclift": a local socket server owned by the
// running instance. A later start connects to it, asks it to bring its window
// to the front and ends. A marker whose owner no longer answers is stale and
// is taken over.
#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// The marker's name for this user and display: "Reclift-DISPLAY" in
// $XDG_RUNTIME_DIR (the user's own folder), else "Reclift-UID-DISPLAY" in
// the temporary folder. DISPLAY is $WAYLAND_DISPLAY, $DISPLAY or the
// platform's name, with anything but letters, digits, '.', '-' as '_'.
QString SingleInstanceName();

class SingleInstanceMarker : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstanceMarker(QString name = SingleInstanceName());
  ~SingleInstanceMarker() override;

  enum class Claim { Owned, OtherInstanceRaised, Unavailable };
  // Owned: this instance holds the marker. OtherInstanceRaised: a running
  // instance was asked to come to the front. Unavailable: the marker could
  // be neither reached nor created (this instance runs without it).
  Claim claim();
  bool owned() const { return server_ != nullptr; }
  // Gives up the marker.
  void release();

 signals:
  // A later start asked this instance to restore and raise its window.
  void raiseRequested();

 private:
  bool ask_running_instance_to_raise();
  void on_new_connection();

  QString name_;
  std::unique_ptr<QLocalServer> server_;
};
