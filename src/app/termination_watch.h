#pragma once

#include <QObject>

class QSocketNotifier;

namespace tonkelo {

// Turns the requests to end that a desktop session or a terminal sends
// (SIGTERM, SIGINT, SIGHUP) into a signal on the GUI thread, so that the
// program ends through its own close path instead of dying in the middle of
// it. One at a time; where there are no such signals it never fires.
class TerminationWatch : public QObject {
    Q_OBJECT

public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

signals:
    void requested();

private:
    void _on_readable();

    QSocketNotifier* _notifier = nullptr;
};

} // namespace tonkelo
