// The test framework's core, shared by every test. Not <QtTest>: what that adds depends on which
// Qt modules a test links.
#include <QtTest/qtestcase.h>
#include <QtTest/qtestdata.h>
#include <QSignalSpy>
