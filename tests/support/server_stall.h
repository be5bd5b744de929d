#pragma once

#include <QString>

#include <csignal>

#include <sys/types.h>

namespace tonkelo::test {

// Stops the private audio server of with-pulse.sh (SIGSTOP), as a wedged one
// stands still, and lets it go on again (SIGCONT) however the test ends.
class ServerStall {
public:
    ServerStall()
        : _pid(qEnvironmentVariable("TONKELO_PULSE_PID").toInt()) {
        // Never 0 or less: kill() would stop the whole process group.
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
