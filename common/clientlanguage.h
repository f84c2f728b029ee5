#pragma once

// The language of the client's texts. Sources are written in English; a module's translation
// "<name>_<language>.qm" (e.g. "Monitoring_ru.qm") is loaded when the chosen language has one.
// The language is "Settings/Kalmo.ini" [Main] Language of the client's folder ("ru", "en", ...),
// else the system locale's. The servers' fixed texts are shown through ServerTexts
// (common/servertexts.h); other texts the servers send are shown as they come.

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

// How the client's date-and-time fields show a moment: in figures, whatever the language (the
// locale's own form names the month in the system's language).
inline QString clientDateTimeFormat()
{
    return QStringLiteral("dd.MM.yyyy hh:mm:ss");
}

inline QLocale clientLocale(const QString& appDir)
{
    const QString chosen =
        QSettings(appDir + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat).value(QStringLiteral("Main/Language")).toString().trimmed();
    return chosen.isEmpty() ? QLocale::system() : QLocale(chosen);
}

// Loads "<folder>/<name>_<language>.qm" for the client's language into translator; false when
// there is none (English, or a language without a translation): the source texts stay.
inline bool loadClientTranslation(QTranslator* translator, const QString& appDir, const QString& folder,
                                  const QString& name)
{
    const QLocale locale = clientLocale(appDir);
    // English needs no file; for another language a plain "<name>.qm" never stands in.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    const QString file = folder + QLatin1Char('/') + name + QLatin1Char('_');
    for (const QString& tag : {locale.name(), locale.name().section(QLatin1Char('_'), 0, 0)})
        if (translator->load(file + tag + QStringLiteral(".qm")))
            return true;
    return false;
}

// The admin panel has one language for all its parts: Russian when the client's language is
// Russian, else English, as the sources are written (a German system gets English, not Russian).
inline bool panelSpeaksRussian(const QLocale& locale)
{
    return locale.language() == QLocale::Russian;
}

// Installs the Russian translation file (relative to appDir unless absolute) for the whole program
// when the panel of appDir speaks Russian; otherwise, or when the file is missing, installs nothing
// and gives null. owner owns it.
inline QTranslator* installPanelTranslation(QObject* owner, const QString& appDir, const QString& file)
{
    if (!panelSpeaksRussian(clientLocale(appDir)))
        return nullptr;
    auto* translator = new QTranslator(owner);
    if (!translator->load(QDir::isAbsolutePath(file) ? file : appDir + QLatin1Char('/') + file)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
