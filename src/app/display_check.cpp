#include "app/display_check.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>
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

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platform list Qt will try in order, each name without its options.
std::vector<std::string> requested_platforms(int argc, char** argv, bool& x_display_argument) {
    std::string list = env("QT_QPA_PLATFORM");
    x_display_argument = false;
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

bool is_wayland(const std::string& platform) {
    return platform.rfind("wayland", 0) == 0;
}

std::string wayland_message() {
    const std::string path = wayland_socket_path();
    return "tonkelo: nie można połączyć się z kompozytorem Wayland (" +
           (path.empty() ? std::string{"XDG_RUNTIME_DIR jest puste"} : path) +
           "); uruchom program w sesji Wayland albo na X11: QT_QPA_PLATFORM=xcb tonkelo";
}

const char* const NO_DISPLAY_MESSAGE =
    "tonkelo: nie ma ekranu (DISPLAY i WAYLAND_DISPLAY są puste); uruchom program w sesji "
    "graficznej albo bez ekranu: xvfb-run tonkelo";

} // namespace

std::string display_problem(int argc, char** argv) {
    bool x_display_argument = false;
    const std::vector<std::string> platforms = requested_platforms(argc, argv, x_display_argument);
    const bool x_display = x_display_argument || !env("DISPLAY").empty();

    if (platforms.empty()) {
        // Qt's own choice: Wayland when the session names a compositor,
        // falling back to X11.
        if (x_display) {
            return {};
        }
        if (env("WAYLAND_DISPLAY").empty()) {
            return NO_DISPLAY_MESSAGE;
        }
        return wayland_reachable() ? std::string{} : wayland_message();
    }
    for (const std::string& platform : platforms) {
        if (is_wayland(platform) ? wayland_reachable() : platform != "xcb" || x_display) {
            return {};
        }
    }
    return is_wayland(platforms.front()) ? wayland_message() : NO_DISPLAY_MESSAGE;
}

#else

std::string display_problem(int, char**) {
    return {};
}

#endif

} // namespace tonkelo
