#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>

#include <sys/types.h>

namespace tonkelo::test {

// The private audio server that with-pulse.sh (or with-pipewire.sh) runs the
// test against: its current process id, read afresh, as a test may have
// replaced the server; 0 when there is none.
inline pid_t audio_server_pid() {
    QFile file(qEnvironmentVariable("TONKELO_SERVER_PID_FILE"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<pid_t>(QString::fromLatin1(file.readAll()).trimmed().toInt());
}

// Kills the private server outright, as a crash would.
inline bool kill_audio_server() {
    const pid_t pid = audio_server_pid();
    // Never 0 or less: kill() would reach the whole process group.
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

// Starts a new private server in place of one that a test killed, so that
// the tests after it find one, whatever their order.
inline bool restart_audio_server() {
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("TONKELO_SERVER_RESTART"));
    if (command.isEmpty()) {
        return false;
    }
    const QString program = command.takeFirst();
    return QProcess::execute(program, command) == 0;
}

// Stops the private audio server (SIGSTOP), as a wedged one stands still, and
// lets it go on again (SIGCONT) however the test ends.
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
