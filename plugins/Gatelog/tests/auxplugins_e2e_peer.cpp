// Operator B's client for the auxiliary plug-ins' end to end: a MainWindow process of its own
// (its plug-ins read their folder from TESSIL_CLIENT_DIR). It logs in, then reads one command a
// line on standard input and answers each with "key value" lines ending with "done <verb>".
//   plugins                    the loaded plug-ins' names
//   wait <ms>                  lets the event loop run
//   quit                       closes the window (the plug-ins' closeEvent runs) and ends
// Each plug-in's own verbs are in its block below.
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableView>
#include <QTextEdit>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "common/clientprompter.h"
#include "shell/mainwindow.h"

namespace {

using Verb = std::function<void(MainWindow& host, const QStringList& args)>;

void say(const QString& key, const QString& value)
{
    printf("%s %s\n", qPrintable(key), qPrintable(value));
    fflush(stdout);
}

template <typename F>
bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QObject* pluginObject(MainWindow& host, const QString& name)
{
    for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
        if (p->plugin->Name() == name)
            return p->object;
    return nullptr;
}

// No modal box in an offscreen process: the answers a verb sets, the texts counted.
class Prompts : public ClientPrompter
{
public:
    QStringList shown;
    bool answerYes = false;
    QString folder, saveFile;
    bool question(QWidget*, const QString&, const QString& text) override
    {
        shown << text;
        return answerYes;
    }
    void information(QWidget*, const QString&, const QString& text) override { shown << text; }
    void warning(QWidget*, const QString&, const QString& text) override { shown << text; }
    void critical(QWidget*, const QString&, const QString& text) override { shown << text; }
    int exec(QDialog*) override { return 0; }
    int questionYesNoCancel(QWidget*, const QString&, const QString&) override { return QMessageBox::No; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return folder; }
};

Prompts prompts;

// Rows of a table model as "cell|cell|..." lines, for the test to compare.
void sayRows(const QString& key, const QAbstractItemModel* m, int columns)
{
    say(key + QStringLiteral("_count"), QString::number(m ? m->rowCount() : -1));
    for (int r = 0; m && r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < qMin(columns, m->columnCount()); ++c)
            cells << m->index(r, c).data().toString();
        say(key, cells.join(QLatin1Char('|')));
    }
}

QHash<QString, Verb> verbs()
{
    QHash<QString, Verb> v;
    v.insert(QStringLiteral("plugins"), [](MainWindow& host, const QStringList&) {
        QStringList names;
        for (VeltPlugin* p : qAsConst(*host.GetPlugins()))
            names << p->plugin->Name();
        say(QStringLiteral("plugins"), names.join(QLatin1Char(',')));
    });
    v.insert(QStringLiteral("wait"), [](MainWindow&, const QStringList& a) {
        waitFor([] { return false; }, a.value(0).toInt());
    });

    // -- A1 -- Gatelog and Pulselog
    // gatelog_enter: the manual filter's "Enter" with its present criteria; prints the journal.
    v.insert(QStringLiteral("gatelog_enter"), [](MainWindow& host, const QStringList&) {
        QObject* g = pluginObject(host, QStringLiteral("GatelogPlugin"));
        auto* table = host.findChild<QTableView*>(QStringLiteral("gatelogJournal"));
        auto* enter = host.findChild<QPushButton*>(QStringLiteral("gatelogEnter"));
        if (!g || !table || !enter) {
            say(QStringLiteral("gatelog"), QStringLiteral("none"));
            return;
        }
        // The shift's list comes after the objects: names are known from then on.
        waitFor([&] { return g->property("listAnswers").toInt() > 0; }, 20000);
        const int answers = g->property("listAnswers").toInt();
        enter->click();
        waitFor([&] { return g->property("listAnswers").toInt() > answers; }, 20000);
        sayRows(QStringLiteral("gatelog_row"), table->model(), 9);
    });
    // pulselog_rows: waits until the medical table holds at least <n> rows, then prints them.
    v.insert(QStringLiteral("pulselog_rows"), [](MainWindow& host, const QStringList& a) {
        auto* table = host.findChild<QTableView*>(QStringLiteral("pulselogJournal"));
        const int n = a.value(0).toInt();
        waitFor([&] { return table && table->model()->rowCount() >= n; }, 20000);
        sayRows(QStringLiteral("pulselog_row"), table ? table->model() : nullptr, 10);
    });

    // -- A2 -- Talkline
    // chat_view: waits until the chat's message view holds <text> (when given), then prints its lines.
    v.insert(QStringLiteral("chat_view"), [](MainWindow& host, const QStringList& a) {
        auto* view = host.findChild<QTextEdit*>(QStringLiteral("textEdit"));
        const QString want = a.join(QLatin1Char(' '));
        waitFor([&] { return view && view->toPlainText().contains(want); }, 20000);
        for (const QString& line : (view ? view->toPlainText() : QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            say(QStringLiteral("chat_line"), line);
    });
    // chat_private: waits for a received private message window, prints its title and text.
    v.insert(QStringLiteral("chat_private"), [](MainWindow&, const QStringList&) {
        QWidget* window = nullptr;
        waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("InputPrivateMessage") && w->isVisible())
                    window = w;
            return window != nullptr;
        }, 20000);
        say(QStringLiteral("chat_private_title"), window ? window->windowTitle() : QStringLiteral("none"));
        auto* text = window ? window->findChild<QPlainTextEdit*>() : nullptr;
        say(QStringLiteral("chat_private_text"), text ? text->toPlainText() : QString());
    });
    // chat_accept <folder>: the next offered file is accepted into the folder.
    v.insert(QStringLiteral("chat_accept"), [](MainWindow&, const QStringList& a) {
        prompts.answerYes = true;
        prompts.folder = a.value(0);
    });

    // -- A3 --

    return v;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ClientPrompter::setActive(&prompts);
    MainWindow host(qEnvironmentVariable("TESSIL_CLIENT_DIR"));
    bool connected = false;
    QObject::connect(host.GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal,
                     [&](bool on, QString) { connected = connected || on; });
    say(QStringLiteral("started"), QString::number(host.start()));
    say(QStringLiteral("connected"), waitFor([&] { return connected; }, 30000) ? QStringLiteral("1") : QStringLiteral("0"));

    const QHash<QString, Verb> table = verbs();
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            host.close();
            app.quit();
            return;
        }
        pending.append(buf, int(n));
        int eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(eol)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            pending.remove(0, eol + 1);
            if (words.isEmpty())
                continue;
            if (words.first() == QLatin1String("quit")) {
                host.close();
                say(QStringLiteral("done"), QStringLiteral("quit"));
                app.quit();
                return;
            }
            const Verb verb = table.value(words.first());
            if (verb)
                verb(host, words.mid(1));
            else
                say(QStringLiteral("unknown"), words.first());
            say(QStringLiteral("done"), words.first());
        }
    });
    return app.exec();
}
