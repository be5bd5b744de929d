#pragma once

#include <string>

namespace tonkelo {

// Says, before the application exists, why Qt will find no windowing system
// it can reach: Qt would abort with a core dump instead. Follows Qt's choice
// of platform (a `-platform` argument, else QT_QPA_PLATFORM, else X11 or
// Wayland as the session offers) and tries the Wayland compositor's socket.
// Empty when a display is there, or when the platform is not one it knows
// how to check (offscreen, eglfs, …).
std::string display_problem(int argc, char** argv);

} // namespace tonkelo
