/*
 * Builds the application while a temporary message handler watches for Qt's fatal platform-plugin
 * message, then sets the style, desktop id and window icon on the result.
 */
#include "app/application.h"

#include <QApplication>
#include <QDirIterator>

#include <cstdio>
#include <cstdlib>

namespace tonkelo {

namespace {

QtMessageHandler qt_handler = nullptr;

// Qt's last word when no platform plugin came up: said plainly instead.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Both type and text must match; another fatal message goes on to the earlier handler.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n", NO_DISPLAY_TEXT);
        std::exit(1);
    }
    qt_handler(type, context, text);
}

} // namespace

std::unique_ptr<QApplication> create_application(int& argc, char** argv) {
    qt_handler = qInstallMessageHandler(on_qt_message);
    auto app = std::make_unique<QApplication>(argc, argv);
    // The filter covers the constructor alone; later messages go straight to the earlier handler.
    qInstallMessageHandler(qt_handler);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QGuiApplication::setDesktopFileName(app_id());
    QGuiApplication::setWindowIcon(app_icon());
    return app;
}

QString app_id() {
    return QStringLiteral(TONKELO_APP_ID);
}

QIcon app_icon() {
    QIcon icon;
    // The search descends into subfolders, and with no PNG found the icon stays null.
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        icon.addFile(it.next());
    }
    return icon;
}

} // namespace tonkelo
