/*
 * Builds the window icon from the PNG files under the resource prefix :/icons, subfolders
 * included, and sets it and the desktop id as application-wide values on QGuiApplication.
 */
#include "app/app_identity.h"

#include <QDirIterator>
#include <QGuiApplication>

namespace tonkelo {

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

void apply_app_identity() {
    QGuiApplication::setDesktopFileName(app_id());
    QGuiApplication::setWindowIcon(app_icon());
}

} // namespace tonkelo
