/*
 * Carries Unix signals into Qt's event loop through a socket pair: the handler writes a byte, and
 * a notifier on the other end emits requested(). The descriptors are shared by the whole process,
 * since a signal handler receives no object. Elsewhere the class does nothing.
 */
#include "app/termination_watch.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tonkelo {

#ifdef Q_OS_UNIX

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the GUI thread.
int wake_fds[2] = {-1, -1};

extern "C" void on_signal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wake_fds[0], &byte, 1);
}

} // namespace

TerminationWatch::TerminationWatch(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_fds) != 0) {
        wake_fds[0] = wake_fds[1] = -1;
        return;
    }
    // The socket pair exists before any handler is installed, so the first signal already has
    // somewhere to write.
    _notifier = new QSocketNotifier(wake_fds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationWatch::_on_readable);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : SIGNALS) {
        ::sigaction(sig, &action, nullptr);
    }
}

TerminationWatch::~TerminationWatch() {
    if (!_notifier) {
        return;
    }
    // Default actions return before the sockets close, so later signals no longer reach the
    // handler.
    for (const int sig : SIGNALS) {
        ::signal(sig, SIG_DFL);
    }
    delete _notifier;
    ::close(wake_fds[0]);
    ::close(wake_fds[1]);
    wake_fds[0] = wake_fds[1] = -1;
}

void TerminationWatch::_on_readable() {
    char bytes[16];
    // Drains the socket, or the notifier would fire again. Three signals waiting together give one
    // requested(); the non-blocking read then fails and ends the loop.
    while (::read(wake_fds[1], bytes, sizeof(bytes)) > 0) {
    }
    emit requested();
}

#else

TerminationWatch::TerminationWatch(QObject* parent)
    : QObject(parent) {}

TerminationWatch::~TerminationWatch() = default;

void TerminationWatch::_on_readable() {}

#endif

} // namespace tonkelo
