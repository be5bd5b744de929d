#include "app/termination_watch.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <atomic>
#include <cerrno>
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
// Raised by the handler, never lowered: a request to end stands.
std::atomic<bool> requested_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_signal(int) {
    // Only async-signal-safe calls here, and the interrupted code's errno
    // left as it was; a full socket already holds a wake-up.
    const int saved_errno = errno;
    requested_flag.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fds[0], &byte, 1);
    errno = saved_errno;
}

} // namespace

TerminationWatch::TerminationWatch(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake_fds) != 0) {
        wake_fds[0] = wake_fds[1] = -1;
        return;
    }
    _notifier = new QSocketNotifier(wake_fds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationWatch::_on_readable);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(SIGNALS); ++i) {
        struct sigaction& previous = _previous[i];
        // A signal ignored when the program began (SIGHUP under nohup, SIGINT
        // for a job in the background) is meant to be, and stays so.
        if (::sigaction(SIGNALS[i], nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            _taken[i] = ::sigaction(SIGNALS[i], &action, nullptr) == 0;
        }
    }
}

TerminationWatch::~TerminationWatch() {
    if (!_notifier) {
        return;
    }
    for (std::size_t i = 0; i < std::size(SIGNALS); ++i) {
        if (_taken[i]) {
            ::sigaction(SIGNALS[i], &_previous[i], nullptr);
        }
    }
    delete _notifier;
    ::close(wake_fds[0]);
    ::close(wake_fds[1]);
    wake_fds[0] = wake_fds[1] = -1;
}

bool TerminationWatch::is_requested() const {
    return requested_flag.load();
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

bool TerminationWatch::is_requested() const {
    return false;
}

void TerminationWatch::_on_readable() {}

#endif

} // namespace tonkelo
