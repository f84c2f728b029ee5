// Progress bars of the long map store operations, and the guard that refuses a map store call
// started from the events such an operation processes.

#pragma once

class QProgressBar;

// True while a map store operation of this process is inside processEvents.
bool mapstore_in_events();

class Progress
{
public:
    Progress(QProgressBar* bar, int maximum);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step(int value);
    void finish();

private:
    void pump();
    QProgressBar* m_bar;
    bool m_done = false;
};
