/*
 * Shows a fixed-size window with a message, a hint and a quit button, and turns both ways a user
 * can leave it into one signal, quit_requested. The button emits it directly and does not itself
 * close the window; a close by the user emits it from closeEvent. dismiss() raises a flag before
 * closing, which keeps closeEvent silent.
 */
#include "app/start_notice.h"

#include "window/window_sheets.h"
#include "window/window_texts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tonkelo {

StartNotice::StartNotice(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("start_notice"));
    setWindowTitle(text::WINDOW_TITLE);
    setAccessibleName(QStringLiteral("Tonkelo czeka na serwer dźwięku"));
    // Its going away must never count as the program's last window closing.
    setAttribute(Qt::WA_QuitOnClose, false);
    setStyleSheet(style::window_sheet());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 22, 24, 22);
    root->setSpacing(12);

    // Made without a parent: adding it to the window's own layout hands it to the window, which
    // deletes it. The hint and the button work the same way.
    auto* text = new QLabel(TEXT);
    text->setObjectName(QStringLiteral("notice_text"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    text->setAccessibleName(TEXT);
    root->addWidget(text);

    auto* hint = new QLabel(HINT_TEXT);
    hint->setObjectName(QStringLiteral("notice_hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(style::status_label_sheet());
    root->addWidget(hint);

    auto* quit = new QPushButton(QUIT_TEXT);
    quit->setObjectName(QStringLiteral("notice_quit"));
    quit->setAccessibleName(QStringLiteral("Zakończ program"));
    quit->setCursor(Qt::PointingHandCursor);
    quit->setFixedHeight(40);
    quit->setStyleSheet(style::start_button_sheet());
    connect(quit, &QPushButton::clicked, this, &StartNotice::quit_requested);
    root->addSpacing(6);
    root->addWidget(quit);

    // Measured once the layout holds everything. Only the width has a floor: a hint of 320 x 180
    // gives 400 x 180.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
    // As the splash: centred where the platform lets a window place itself.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->geometry().center();
        // Relies on the size fixed above: 400 x 180 around a centre of (960, 540) puts the corner
        // at (760, 450).
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
}

void StartNotice::dismiss() {
    // Must precede close(), which runs closeEvent before it returns.
    _closing_by_program = true;
    close();
}

void StartNotice::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!_closing_by_program) {
        emit quit_requested();
    }
}

} // namespace tonkelo
