// The panel's one language with every admin plug-in loaded, in a process of its own per system
// language: English and German systems show the texts as written, a Russian one shows every
// plug-in's Russian texts, the panel's own and Qt's (the buttons of its boxes).
//
// The panel and its plug-ins look for their translations beside the program, so the test runs a
// copy of itself from a folder whose "plugins" is the build's.

#include "admin/Morvane/mwmorvane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Runs the admin panel in child processes, one per system locale, and checks which language its
// texts come out in. The setup fills a temporary folder with a copy of this executable, a link to
// the plug-ins, the panel's translation and a probe list drawn from the .ts sources. Each data row
// then starts the copy with "--probe", which sends main to runChild instead of the tests. The
// child prints a plug-in count and one line per probe, and the parent compares these by position,
// so the probe order must stay the same on both sides.
struct Probe
{
    QString context;
    QString source;
    QString russian;
};

// The first plain translated message of a .ts file.
Probe firstTranslated(const QString& path)
{
    // A file that cannot be opened and one without a usable message both give an empty Probe,
    // which initTestCase turns into a failure naming the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    Probe p;
    QString context;
    bool plural = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts afresh for each message, so no text of a rejected one is carried over; the
            // context stays until the next "name" element.
            p = Probe{context, QString(), QString()};
            plural = xml.attributes().hasAttribute(QStringLiteral("numerus"));
        } else if (xml.name() == QLatin1String("source")) {
            p.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && plural) {
            // Plural translations hold child elements, on which readElementText would raise an
            // error and end the loop early.
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("translation")) {
            // Read before readElementText, which moves the reader past the start tag and its
            // attributes.
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == QLatin1String("unfinished");
            p.russian = xml.readElementText();
            // A translation equal to its source could not show whether it was applied, so such a
            // message is no use as a probe.
            if (!unfinished && !p.russian.isEmpty() && p.russian != p.source && !p.source.contains(QLatin1Char('&')))
                return p;
        }
    }
    return {};
}

// What the child shows for each probe, one line per probe: "context|source|shown".
int runChild(const QString& probesFile)
{
    // Built before any lookup below, so that the translations loaded with the panel are in place.
    mwMorvane window(nullptr, QCoreApplication::applicationDirPath());
    QFile in(probesFile);
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    QTextStream out(stdout);
    // The parent decodes the output as UTF-8 whatever locale the child runs under.
    out.setCodec("UTF-8");
    out << "plugins " << window.adminPlugins().size() << '\n';
    for (const QByteArray& line : in.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('|');
        // Also drops the empty piece after the list's final newline.
        if (f.size() < 2)
            continue;
        // translate returns the source text itself when no translation is found, which is what the
        // English and German rows expect.
        out << QString::fromUtf8(f.at(0)) << '|' << QString::fromUtf8(f.at(1)) << '|'
            << QCoreApplication::translate(f.at(0).constData(), f.at(1).constData()) << '\n';
    }
    return 0;
}

} // namespace

class TestMorvaneLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneLanguage_data();
    void oneLanguage();

private:
    QTemporaryDir dir;
    QString child;
    QList<Probe> probes;
};

void TestMorvaneLanguages::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString plugins = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/plugins")).absolutePath();
    QVERIFY2(QFileInfo::exists(plugins + QStringLiteral("/libObjectdesk.so")), qPrintable(plugins));
    child = dir.filePath(QStringLiteral("tst_morvane_languages"));
    // A real copy, because applicationDirPath resolves symbolic links on Linux and a link would
    // lead back to the build folder.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), child));
    QVERIFY(QFile::link(plugins, dir.filePath(QStringLiteral("plugins"))));
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/morvane.qm"),
                        dir.filePath(QStringLiteral("morvane.qm"))));
    // One text of the panel and of each admin plug-in, as its translation file holds it.
    const QString source = QStringLiteral(SOURCE_DIR "/admin");
    // Ten files: the panel's own and nine plug-ins', in step with the "plugins 9" that oneLanguage
    // expects.
    for (const char* ts : {"Morvane/translations/morvane.ts", "AdminVELTUpdater/translations/AdminVELTUpdater.ts",
                              "Counterdesk/translations/counterdesk.ts", "Meshdesk/translations/meshdesk.ts",
                              "Objectdesk/translations/Objectdesk.ts", "Relaydesk/translations/relaydesk.ts",
                              "Replaydesk/translations/Replaydesk.ts", "Routedesk/translations/Routedesk.ts",
                              "Utildesk/translations/Utildesk.ts", "Wattdesk/translations/wattdesk.ts"}) {
        const Probe p = firstTranslated(source + QLatin1Char('/') + QLatin1String(ts));
        QVERIFY2(!p.source.isEmpty(), ts);
        probes.append(p);
    }
    // Qt's own: the buttons of its message boxes.
    probes.append({QStringLiteral("QPlatformTheme"), QStringLiteral("Cancel"), QString::fromUtf8("Отмена")});
    QFile list(dir.filePath(QStringLiteral("probes")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // runChild splits on '|' and newline, so neither may occur in a context or source.
    for (const Probe& p : qAsConst(probes))
        list.write((p.context + QLatin1Char('|') + p.source + QLatin1Char('\n')).toUtf8());
}

void TestMorvaneLanguages::oneLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("russian");
    QTest::newRow("English system") << "en_US.UTF-8" << false;
    QTest::newRow("Russian system") << "ru_RU.UTF-8" << true;
    QTest::newRow("German system: English") << "de_DE.UTF-8" << false;
}

void TestMorvaneLanguages::oneLanguage()
{
    QFETCH(QString, locale);
    QFETCH(bool, russian);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE would take precedence over the locale set below when the interface language is
    // chosen.
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(child, {QStringLiteral("--probe"), dir.filePath(QStringLiteral("probes"))});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("plugins 9"));
    QStringList shown, expected;
    for (int i = 0; i < probes.size(); ++i) {
        const Probe& probe = probes.at(i);
        shown << lines.value(i + 1);
        expected << probe.context + QLatin1Char('|') + probe.source + QLatin1Char('|')
                        + (russian ? probe.russian : probe.source);
    }
    QCOMPARE(shown, expected);
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--probe") == 0) {
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    // Must precede the QApplication, whose constructor picks the platform plug-in; the child gets
    // the same setting through its environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestMorvaneLanguages t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_morvane_languages.moc"
