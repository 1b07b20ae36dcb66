#include "app/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace zerdan::app {

namespace {

int wake_fds[2] = {-1, -1};

void OnEndSignal(int signal_number) {
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  // Non-blocking: a full socket already holds a wake-up.
  [[maybe_unused]] ssize_t written = write(wake_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnEndSignals(QWidget& window) {
  if (wake_fds[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_fds) != 0) return;
  auto* notifier = new QSocketNotifier(wake_fds[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char bytes[16];
    while (read(wake_fds[0], bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // Once only: a program that does not end in order is ended by the next signal.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal_number, &action, nullptr);
}

}  // namespace zerdan::app
