#pragma once

// A linked pair of pseudo-terminals made by socat, standing in for a serial cable: the program
// under test opens one end by its link path, a stand-in (base station, modem) the other.
// Header only, for the input points' tests.

#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

class PtyPair
{
public:
    explicit PtyPair(const QString& dir)
        : programEnd(dir + QStringLiteral("/ttyInlet"))
        , standInEnd(dir + QStringLiteral("/ttyStandIn"))
    {
    }
    ~PtyPair() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty(); }

    // Starts socat and waits for both links.
    bool start(int ms = 5000)
    {
        stop();
        QFile::remove(programEnd);
        QFile::remove(standInEnd);
        proc.start(QStringLiteral("socat"),
                   {QStringLiteral("pty,raw,echo=0,link=") + standInEnd, QStringLiteral("pty,raw,echo=0,link=") + programEnd});
        if (!proc.waitForStarted(ms))
            return false;
        QElapsedTimer t;
        t.start();
        while (!(QFileInfo::exists(programEnd) && QFileInfo::exists(standInEnd))) {
            if (t.elapsed() > TestTime::deadline(ms))
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    // Ends socat: the program's end of the line fails as a pulled cable does.
    void stop()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(3000)) {
                proc.kill();
                proc.waitForFinished(3000);
            }
        }
    }

    const QString programEnd;
    const QString standInEnd;

private:
    TestProcess proc;
};

// The stand-in's end of the line.
class LineEnd
{
public:
    bool open(const QString& path)
    {
        port.setPortName(path);
        port.setBaudRate(QSerialPort::Baud115200);
        return port.open(QIODevice::ReadWrite);
    }
    void close() { port.close(); }
    bool write(const QByteArray& bytes)
    {
        if (port.write(bytes) != bytes.size())
            return false;
        return port.waitForBytesWritten(2000) || port.bytesToWrite() == 0;
    }
    // Writes in pieces with a pause between, so each arrives as a read of its own.
    bool writeInPieces(const QByteArray& bytes, int pieces, int gapMs = 30)
    {
        const int step = qMax(1, (bytes.size() + pieces - 1) / pieces);
        for (int pos = 0; pos < bytes.size(); pos += step) {
            if (!write(bytes.mid(pos, step)))
                return false;
            QTest::qWait(gapMs);
        }
        return true;
    }
    QSerialPort port;
};
