#pragma once

// The private audio server that headless/with-pulse.sh or
// with-pipewire.sh runs a test against: the input to capture from, the way to
// play a file into it, and the server's process, to stop or kill it.

#include "audio/device_scan.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <optional>

#include <sys/types.h>

namespace tonkelo::test {

// Whether the test runs inside one of the two scripts.
inline bool audio_server_present() {
    return !qEnvironmentVariableIsEmpty("TONKELO_SERVER_PID_FILE");
}

// The device that records what play() plays: PortAudio's default input
// (empty) on PulseAudio, the PCM named after the session on PipeWire. Empty
// too when a name is given but missing, so that a test fails on silence
// rather than on a device of the wrong server.
inline std::optional<int> capture_device() {
    const QString name = qEnvironmentVariable("TONKELO_CAPTURE_DEVICE");
    if (name.isEmpty()) {
        return std::nullopt;
    }
    for (const DeviceRecord& d : scan_devices().devices) {
        if (d.name == name) {
            return d.index;
        }
    }
    qWarning("no PortAudio device named %s", qPrintable(name));
    return -1;
}

// Starts playing `path` into the server's test sink.
inline void play(QProcess& player, const QString& path) {
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("TONKELO_PLAY"));
    const QString program = command.isEmpty() ? QString() : command.takeFirst();
    player.start(program, command << path);
}

// The server's current process id, read afresh, as a test may have replaced
// the server; 0 when there is none.
inline pid_t audio_server_pid() {
    QFile file(qEnvironmentVariable("TONKELO_SERVER_PID_FILE"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<pid_t>(QString::fromLatin1(file.readAll()).trimmed().toInt());
}

// Kills the server outright, as a crash would.
inline bool kill_audio_server() {
    const pid_t pid = audio_server_pid();
    // Never 0 or less: kill() would reach the whole process group.
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

// Starts a new server in place of one that a test killed, so that the tests
// after it find one, whatever their order.
inline bool restart_audio_server() {
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("TONKELO_SERVER_RESTART"));
    if (command.isEmpty()) {
        return false;
    }
    const QString program = command.takeFirst();
    return QProcess::execute(program, command) == 0;
}

// Stops the server (SIGSTOP), as a wedged one stands still, and lets it go on
// again (SIGCONT) however the test ends.
class ServerStall {
public:
    ServerStall()
        : _pid(audio_server_pid()) {
        _stopped = _pid > 0 && ::kill(_pid, SIGSTOP) == 0;
    }
    ~ServerStall() { resume(); }
    ServerStall(const ServerStall&) = delete;
    ServerStall& operator=(const ServerStall&) = delete;
    bool stopped() const { return _stopped; }
    void resume() {
        if (_stopped) {
            ::kill(_pid, SIGCONT);
            _stopped = false;
        }
    }

private:
    pid_t _pid;
    bool _stopped = false;
};

} // namespace tonkelo::test
