#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QApplication;

namespace tonkelo {

// Creates the application from the command line as given, then switches to
// Fusion: set afterwards, so a `-style` argument cannot override it. Ties it
// to its desktop entry and gives every window the icon before any window
// exists, as Wayland reads the id then. Where Qt reaches no windowing system
// it would abort with a core dump; the program ends with status 1 and
// NO_DISPLAY_TEXT instead, after Qt's own lines on what failed.
std::unique_ptr<QApplication> create_application(int& argc, char** argv);

inline constexpr const char* NO_DISPLAY_TEXT =
    "tonkelo: nie można otworzyć okna (powód powyżej); uruchom program w sesji graficznej, "
    "na X11: QT_QPA_PLATFORM=xcb tonkelo, albo bez ekranu: xvfb-run tonkelo";

// The reverse-DNS id that names the desktop entry, the icon and the metadata.
QString app_id();

// The program's icon, at every size it is drawn at.
QIcon app_icon();

} // namespace tonkelo
