/*
 * Blocks its caller in a nested event loop until the audio start reports done or a request to quit
 * arrives, and turns the loop's exit code into the result. A single-shot timer creates the notice
 * within that loop, so a quick start never shows it.
 */
#include "app/start_wait.h"

#include "app/audio_start.h"
#include "app/start_notice.h"
#include "app/termination_watch.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace tonkelo {

bool wait_for_start(AudioStart& start, const TerminationWatch* termination, int notice_after_ms) {
    // A start already done may not emit again, and the loop would then wait for nothing.
    if (start.is_done()) {
        return true;
    }
    QEventLoop loop;
    constexpr int STARTED = 1;
    constexpr int QUIT = 0;
    QObject::connect(&start, &AudioStart::done, &loop, [&loop] { loop.exit(STARTED); });
    if (termination) {
        QObject::connect(termination, &TerminationWatch::requested, &loop,
                         [&loop] { loop.exit(QUIT); });
    }
    std::unique_ptr<StartNotice> notice;
    QTimer notice_timer;
    notice_timer.setSingleShot(true);
    QObject::connect(&notice_timer, &QTimer::timeout, &loop, [&] {
        notice = std::make_unique<StartNotice>();
        QObject::connect(notice.get(), &StartNotice::quit_requested, &loop,
                         [&loop] { loop.exit(QUIT); });
        notice->show();
    });
    notice_timer.start(notice_after_ms);

    const bool started = loop.exec() == STARTED;
    if (notice) {
        notice->dismiss();
    }
    return started;
}

} // namespace tonkelo
