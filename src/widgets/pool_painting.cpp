/*
 * Lends one paint job to a pool thread; the semaphore keeps the captured locals alive until that
 * thread has finished.
 */
#include "widgets/pool_painting.h"

#include <QSemaphore>
#include <QThreadPool>

namespace tonkelo {

void paint_in_pool(const std::function<void()>& paint) {
    QSemaphore done;
    const bool started = QThreadPool::globalInstance()->tryStart([&paint, &done] {
        paint();
        done.release();
    });
    if (started) {
        done.acquire();
    } else {
        paint();
    }
}

} // namespace tonkelo
