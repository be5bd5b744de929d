#include "app/application.h"

#include <QApplication>
#include <QDirIterator>

namespace tonkelo {

std::unique_ptr<QApplication> create_application(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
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
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        icon.addFile(it.next());
    }
    return icon;
}

} // namespace tonkelo
