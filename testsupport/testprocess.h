#pragma once

// A program a test starts, which ends with the test however the test ends. The program runs in a
// process group of its own (the servers a supervisor starts join it) and gets SIGKILL when the
// test's thread that started it dies. A small reaper process, forked once per test, holds the
// read end of a pipe on which each child registers its group before it runs the program; when the
// pipe closes (the test returned, crashed, or was killed by a time limit or SIGTERM) the reaper
// kills every group still registered. The destructor ends the group at teardown.
//
//   TestProcess keldrun;               // instead of QProcess
//   keldrun.start(program, args);

#include <QProcess>

class TestProcess : public QProcess
{
public:
    explicit TestProcess(QObject* parent = nullptr);
    ~TestProcess() override;

    // Kills whatever is left of the group of the program last started (its children included)
    // and waits for the program itself.
    void endGroup();

protected:
    // Runs in the child between fork and exec: async-signal-safe calls only.
    void setupChildProcess() override;

private:
    void release();

    int reaper;
    qint64 testPid;
    qint64 group = 0;
};
