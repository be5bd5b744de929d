/*
 * Predicts, before the application object exists, whether Qt can open a display, and returns a
 * message for the user or an empty string. The platform list comes from the arguments or the
 * environment, and its entries are tested in order until one shows no problem. X11 is judged only
 * by whether a display is named, while Wayland takes a trial connection to its socket and a search
 * of the plugin folders. Outside desktop Unix the functions return empty results.
 */
#include "app/display_check.h"

#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define TONKELO_UNIX_DESKTOP 1
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tonkelo {

#ifdef TONKELO_UNIX_DESKTOP

namespace {

// An unset variable and an empty one both come back as an empty string, so callers need a single
// test.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platform list Qt will try in order, each name without its options.
std::vector<std::string> requested_platforms(int argc, char** argv, bool& x_display_argument) {
    std::string list = env("QT_QPA_PLATFORM");
    x_display_argument = false;
    // Stops one short of argc because an option in last place has no value to read. A later
    // -platform replaces both an earlier one and the list from the environment.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") {
            list = argv[i + 1];
        } else if (arg == "-display" || arg == "--display") {
            x_display_argument = true;
        }
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // For "wayland;xcb:opt" the pieces start at 0 and 8 and give "wayland" and "xcb". Setting
    // start past the end of the list after the last piece is what ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string name = list.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

// Where libwayland-client will connect, as it works it out; empty if nowhere.
std::string wayland_socket_path() {
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    if (name.front() == '/') {
        return name;
    }
    const std::string runtime_dir = env("XDG_RUNTIME_DIR");
    // With no display named and a runtime folder of /run/user/1000 this gives
    // /run/user/1000/wayland-0.
    return runtime_dir.empty() ? std::string{} : runtime_dir + '/' + name;
}

// A compositor that stopped answering still accepts the connection, and Qt
// then waits for it as any client would; one that is gone refuses it.
bool wayland_reachable() {
    if (!env("WAYLAND_SOCKET").empty()) {
        return true; // handed over already connected by whoever started us
    }
    const std::string path = wayland_socket_path();
    sockaddr_un address{};
    // The path must be shorter than the field, not equal to it, since the copy below takes the
    // terminating zero as well.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// Tests the prefix only, so "wayland-egl" counts as Wayland just as "wayland" does.
bool is_wayland(const std::string& platform) {
    return platform.rfind("wayland", 0) == 0;
}

std::string wayland_message() {
    const std::string path = wayland_socket_path();
    return "tonkelo: nie można połączyć się z kompozytorem Wayland (" +
           (path.empty() ? std::string{"XDG_RUNTIME_DIR jest puste"} : path) +
           "); uruchom program w sesji Wayland albo na X11: QT_QPA_PLATFORM=xcb tonkelo";
}

// A Qt whose platform plugins are files, none of them Wayland's: it would
// fail to load the plugin. (A Qt with its plugins built in has no such
// files, and is left to itself.)
bool wayland_plugin_missing(const std::vector<std::string>& dirs) {
    bool any_plugin = false;
    for (const std::string& dir : dirs) {
        // With an error code passed in, a folder that cannot be opened yields no entries instead
        // of throwing.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("libqwayland", 0) == 0) {
                return false;
            }
            any_plugin = any_plugin || name.rfind("libq", 0) == 0;
        }
    }
    // True only if some file starting with "libq" was seen; empty or unreadable folders therefore
    // report nothing missing.
    return any_plugin;
}

const char* const NO_WAYLAND_PLUGIN_MESSAGE =
    "tonkelo: Qt nie ma wtyczki Wayland; zainstaluj qt6-wayland albo uruchom program na X11: "
    "QT_QPA_PLATFORM=xcb tonkelo";

const char* const NO_DISPLAY_MESSAGE =
    "tonkelo: nie ma ekranu (DISPLAY i WAYLAND_DISPLAY są puste); uruchom program w sesji "
    "graficznej albo bez ekranu: xvfb-run tonkelo";

} // namespace

// The general plugin folders get "platforms" appended, while QT_QPA_PLATFORM_PLUGIN_PATH is taken
// as the platform folder itself.
std::vector<std::string> platform_plugin_dirs() {
    std::vector<std::string> dirs{QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                                      .filePath(QStringLiteral("platforms"))
                                      .toStdString()};
    for (const QString& dir :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        dirs.push_back(QDir(dir).filePath(QStringLiteral("platforms")).toStdString());
    }
    const QString platform_dir = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platform_dir.isEmpty()) {
        dirs.push_back(platform_dir.toStdString());
    }
    return dirs;
}

std::string display_problem(int argc, char** argv) {
    return display_problem(argc, argv, platform_plugin_dirs());
}

std::string display_problem(int argc, char** argv, const std::vector<std::string>& plugin_dirs) {
    bool x_display_argument = false;
    const std::vector<std::string> platforms = requested_platforms(argc, argv, x_display_argument);
    // A -display argument counts even when DISPLAY is empty.
    const bool x_display = x_display_argument || !env("DISPLAY").empty();
    // Empty when Wayland would come up, else why not.
    const auto wayland_problem = [&plugin_dirs]() -> std::string {
        if (!wayland_reachable()) {
            return wayland_message();
        }
        return wayland_plugin_missing(plugin_dirs) ? NO_WAYLAND_PLUGIN_MESSAGE : std::string{};
    };

    if (platforms.empty()) {
        // Qt's own choice: Wayland when the session names a compositor,
        // falling back to X11.
        if (x_display) {
            // X11 is there to fall back on, so Wayland is not probed at all.
            return {};
        }
        if (env("WAYLAND_DISPLAY").empty()) {
            return NO_DISPLAY_MESSAGE;
        }
        return wayland_problem();
    }
    std::string first_problem;
    for (const std::string& platform : platforms) {
        std::string problem;
        if (is_wayland(platform)) {
            problem = wayland_problem();
        } else if (platform == "xcb" && !x_display) {
            problem = NO_DISPLAY_MESSAGE;
        }
        if (problem.empty()) {
            return {};
        }
        // The first failure is the one reported, as it concerns the platform asked for first. With
        // "wayland;xcb", no compositor and no X display, the user reads the Wayland message; with
        // an X display the second entry passes and nothing is reported.
        if (first_problem.empty()) {
            first_problem = problem;
        }
    }
    return first_problem;
}

#else

std::vector<std::string> platform_plugin_dirs() {
    return {};
}

std::string display_problem(int, char**) {
    return {};
}

std::string display_problem(int, char**, const std::vector<std::string>&) {
    return {};
}

#endif

} // namespace tonkelo
