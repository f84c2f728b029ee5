#pragma once

// The language of the client's texts. Sources are written in English; a module's translation
// "<name>_<language>.qm" (e.g. "Monitoring_ru.qm") is loaded when the chosen language has one.
// The language is "Settings/Kalmo.ini" [Main] Language of the client's folder ("ru", "en", ...),
// else the system locale's. The servers' fixed texts are shown through ServerTexts
// (common/servertexts.h); other texts the servers send are shown as they come.

#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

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
