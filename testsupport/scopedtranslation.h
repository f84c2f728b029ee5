#pragma once

// A translation (.qm file) installed for the lifetime of the object, so that a test row can look at
// texts in another language and leave the next row in English. An empty path installs nothing.

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

class ScopedTranslation
{
public:
    explicit ScopedTranslation(const QString& qmFile)
    {
        installed = !qmFile.isEmpty() && translator.load(qmFile) && QCoreApplication::installTranslator(&translator);
    }
    ~ScopedTranslation()
    {
        if (installed)
            QCoreApplication::removeTranslator(&translator);
    }
    ScopedTranslation(const ScopedTranslation&) = delete;
    ScopedTranslation& operator=(const ScopedTranslation&) = delete;

    // False when a file was named but could not be loaded.
    bool ok(const QString& qmFile) const { return qmFile.isEmpty() || installed; }

private:
    QTranslator translator;
    bool installed = false;
};
