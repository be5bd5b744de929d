#pragma once

#include <QObject>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

class QSocketNotifier;

namespace tonkelo {

// Turns the requests to end that a desktop session or a terminal sends
// (SIGTERM, SIGINT, SIGHUP) into a signal on the GUI thread, so that the
// program ends through its own close path instead of dying in the middle of
// it. A signal that was ignored when it began stays ignored, and each
// handler is put back as it was when the watch ends. One at a time; where
// there are no such signals it never fires.
class TerminationWatch : public QObject {
    Q_OBJECT

public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // Whether a request to end has come, told or not yet told by requested().
    bool is_requested() const;

signals:
    void requested();

private:
    void _on_readable();

    QSocketNotifier* _notifier = nullptr;
#ifdef Q_OS_UNIX
    struct sigaction _previous[3] = {};
    bool _taken[3] = {};
#endif
};

} // namespace tonkelo
