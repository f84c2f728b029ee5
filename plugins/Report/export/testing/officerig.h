// A private office for the export tests and the benchmark: an Xvfb of its own (the office's
// no-GUI packages abort on a headless spreadsheet), a profile in a temporary folder, one office
// start for the whole run, a test-only save step and a read-back of the saved document.
#pragma once

#include "plugins/Report/export/officeexportrunner.h"
#include "testsupport/testprocess.h"

#include <QProcess>
#include <QTemporaryDir>

class OfficeRig
{
public:
    OfficeRig();
    ~OfficeRig();

    // Starts Xvfb and points DISPLAY at it; false with the reason in `error`.
    bool start(QString* error);
    OfficeExportRunner& runner() { return *exportRunner; }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    // Runs `job` with a save step into `document` (.odt/.ods); false with the reason. `timeoutMs`
    // is the export's own time, the script's wait for the office comes on top.
    bool exportAndSave(OfficeExportRunner::Job job, const QString& document, int timeoutMs, QString* error);
    // The same, for the first export of a run: the office's first start may outlast a script's
    // connection tries on a loaded machine, or end before it answers. Tried up to
    // `attempts` times, waiting between tries for the office to answer; an export after it is
    // gone starts a new one.
    bool firstExportAndSave(const OfficeExportRunner::Job& job, const QString& document, int timeoutMs, QString* error,
                            int attempts = 3);
    // True once the office an export started answers on its pipe, within ms: its first start may
    // outlast a script's connection tries on a loaded machine, and it starts on after.
    bool waitAnswering(int ms);
    // The saved document as text lines (tests/odfdump.py through /usr/bin/python3).
    static QString dump(const QString& document);

private:
    QTemporaryDir dir;
    TestProcess xvfb;
    OfficeExportRunner* exportRunner = nullptr;
};
