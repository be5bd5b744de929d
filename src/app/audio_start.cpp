#include "app/audio_start.h"

#include "app/termination_watch.h"
#include "window/window_sheets.h"
#include "window/window_texts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tonkelo {

namespace {

// The small window shown while the sound server keeps the start waiting. It
// only says so and offers to quit; it goes away when the start goes on.
class StartNotice : public QWidget {
public:
    // `on_quit` runs on the quit button, or when the user closes the window.
    explicit StartNotice(std::function<void()> on_quit)
        : QWidget(nullptr, Qt::Window)
        , _on_quit(std::move(on_quit)) {
        setObjectName(QStringLiteral("start_notice"));
        setWindowTitle(text::WINDOW_TITLE);
        setAccessibleName(QStringLiteral("Tonkelo czeka na serwer dźwięku"));
        // Its going away must never count as the program's last window closing.
        setAttribute(Qt::WA_QuitOnClose, false);
        setStyleSheet(style::window_sheet());

        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(24, 22, 24, 22);
        root->setSpacing(12);

        const QString text = QStringLiteral("Serwer dźwięku nie odpowiada – czekam…");
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("notice_text"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
        label->setAccessibleName(text);
        root->addWidget(label);

        auto* hint = new QLabel(QStringLiteral("Tonkelo otworzy się, gdy serwer znów odpowie."));
        hint->setObjectName(QStringLiteral("notice_hint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(style::status_label_sheet());
        root->addWidget(hint);

        auto* quit = new QPushButton(QStringLiteral("Zakończ"));
        quit->setObjectName(QStringLiteral("notice_quit"));
        quit->setAccessibleName(QStringLiteral("Zakończ program"));
        quit->setCursor(Qt::PointingHandCursor);
        quit->setFixedHeight(40);
        quit->setStyleSheet(style::start_button_sheet());
        QObject::connect(quit, &QPushButton::clicked, this, [this] { _on_quit(); });
        root->addSpacing(6);
        root->addWidget(quit);

        setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
        // As the splash: centred where the platform lets a window place itself.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint centre = screen->geometry().center();
            move(centre.x() - width() / 2, centre.y() - height() / 2);
        }
    }

    // Closes the window without asking to quit: the start went on.
    void dismiss() {
        _closing_by_program = true;
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (!_closing_by_program) {
            _on_quit();
        }
    }

private:
    std::function<void()> _on_quit;
    bool _closing_by_program = false;
};

} // namespace

AudioStartResult AudioStart::start_portaudio() {
    AudioStartResult result;
    result.session = std::make_unique<PortAudioSession>();
    result.devices = scan_devices();
    return result;
}

AudioStart::AudioStart(Work work, QObject* parent)
    : QObject(parent)
    , _shared(std::make_shared<Shared>()) {
    _shared->owner = this;
    _thread = std::thread([shared = _shared, work = std::move(work)] {
        AudioStartResult result = work();
        // Locked only after the work has returned, so a start that hangs never makes the
        // destructor wait for this mutex.
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        if (shared->owner) {
            // Posted while the owner cannot go away; Qt drops the call if it
            // is destroyed before the call is delivered.
            QMetaObject::invokeMethod(shared->owner, &AudioStart::_on_finished,
                                      Qt::QueuedConnection);
        }
    });
}

AudioStart::~AudioStart() {
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->owner = nullptr;
    }
    if (_done) {
        _thread.join();
    } else {
        _thread.detach();
    }
}

AudioStartResult AudioStart::take_result() {
    const std::lock_guard lock(_shared->mutex);
    return std::move(_shared->result);
}

void AudioStart::_on_finished() {
    _done = true;
    emit done();
}

bool wait_for_start(AudioStart& start, const TerminationWatch* termination, int notice_after_ms) {
    const auto end_requested = [termination] { return termination && termination->is_requested(); };
    // A quit wins over the start however the two come, in one pass of the
    // loop or one after the other.
    bool quit = false;
    QEventLoop loop;
    const auto end_by_quit = [&quit, &loop] {
        quit = true;
        loop.quit();
    };
    QObject::connect(&start, &AudioStart::done, &loop, &QEventLoop::quit);
    if (termination) {
        QObject::connect(termination, &TerminationWatch::requested, &loop, end_by_quit);
    }
    std::unique_ptr<StartNotice> notice;
    QTimer notice_timer;
    notice_timer.setSingleShot(true);
    QObject::connect(&notice_timer, &QTimer::timeout, &loop, [&] {
        notice = std::make_unique<StartNotice>(end_by_quit);
        notice->show();
    });
    notice_timer.start(notice_after_ms);

    if (!start.is_done() && !end_requested()) {
        loop.exec();
    }
    if (notice) {
        notice->dismiss();
    }
    return !quit && !end_requested() && start.is_done();
}

} // namespace tonkelo
