#pragma once

#include <string>
#include <vector>

namespace tonkelo {

// Says, before the application exists, why Qt will find no windowing system
// it can reach: Qt would abort with a core dump instead. Follows Qt's choice
// of platform (a `-platform` argument, else QT_QPA_PLATFORM, else X11 or
// Wayland as the session offers), tries the Wayland compositor's socket and
// looks for Qt's Wayland plugin among the platform plugins. Empty when a
// display is there, or when the platform is not one it knows how to check
// (offscreen, eglfs, …).
std::string display_problem(int argc, char** argv);

// The same, with the folders that hold Qt's platform plugins given.
std::string display_problem(int argc, char** argv,
                            const std::vector<std::string>& platform_plugin_dirs);

// Where Qt looks for its platform plugins: its own plugin folder and those
// that QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH name.
std::vector<std::string> platform_plugin_dirs();

} // namespace tonkelo
