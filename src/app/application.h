#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QApplication;

namespace tonkelo {

// Creates the application from the command line as given, then switches to
// Fusion: set afterwards, so a `-style` argument cannot override it. Ties it
// to its desktop entry and gives every window the icon before any window
// exists, as Wayland reads the id then.
std::unique_ptr<QApplication> create_application(int& argc, char** argv);

// The reverse-DNS id that names the desktop entry, the icon and the metadata.
QString app_id();

// The program's icon, at every size it is drawn at.
QIcon app_icon();

} // namespace tonkelo
