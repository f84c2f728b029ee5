#pragma once

// The rig the report bodies' host tests share: a client host with the stand-in connection and a
// Report plug-in built with some bodies, the test database, a prompter that records what it was
// asked and the bodies' warnings, plus the moves of the panel (report, objects, period) and of the
// stand-in connection (answers delivered, requests read back). A test class derives from QObject
// and from this rig.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"
#include "shell/testing/hostfixture.h"

class BodiesTestPrompter : public ClientPrompter
{
public:
    QStringList asked;
    void critical(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void warning(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
    void information(QWidget*, const QString& title, const QString& text) override { asked << title + "|" + text; }
};

// The report bodies' warnings, counted.
inline QStringList bodyWarnings;
inline QtMessageHandler previousHandler = nullptr;
inline void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Report ")))
        bodyWarnings << text;
    previousHandler(type, context, text);
}

// The texts of a header model's first row.
inline QStringList headerTexts(const QStandardItemModel* h)
{
    QStringList out;
    for (int c = 0; h && c < h->columnCount(); ++c)
        out << (h->item(0, c) ? h->item(0, c)->text() : QString());
    return out;
}

// A moment as the report tables show it.
inline QString at(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// The rows of a model's texts.
inline QList<QStringList> texts(const QAbstractItemModel* m)
{
    QList<QStringList> rows;
    for (int r = 0; m && r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

class BodiesTestRig
{
protected:
    // Sets the prompter and the warning counter, and opens the test database.
    void open()
    {
        ClientPrompter::setActive(&prompter);
        previousHandler = qInstallMessageHandler(countWarnings);
        tdb = std::make_unique<TestDatabase>();
    }

    void close()
    {
        fixture.reset();
        tdb.reset();
        qInstallMessageHandler(previousHandler);
    }

    void forget()
    {
        prompter.asked.clear();
        bodyWarnings.clear();
    }

    // Starts the host with these reports resolved ("1,2,3") and the working day from midnight;
    // `more` adds plug-ins (absolute path, file name in the host's folder).
    void start(const QString& resolvedReports, const QList<QPair<QString, QString>>& more = {})
    {
        fixture = std::make_unique<HostFixture>();
        QVERIFY(QDir(fixture->dir.path()).mkpath(QStringLiteral("Settings")));
        {
            QSettings s(fixture->dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), resolvedReports);
            s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("00:00:00"));
            for (const auto& setting : reportSettings)
                s.setValue(setting.first, setting.second);
        }
        qputenv("TESSIL_CLIENT_DIR", fixture->dir.path().toUtf8());
        QVERIFY(fixture->start(QList<QPair<QString, QString>>{{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                                                              {QStringLiteral(REPORT_PLUGIN), QStringLiteral("r_report.so")}}
                               + more));
        QVERIFY(page());
        page()->resize(900, 600);
        page()->show();
    }

    QWidget* page() const
    {
        for (VeltPlugin* p : *fixture->host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("VeltReportPlugin"))
                return p->plugin->CentralTab();
        return nullptr;
    }

    template <typename T> T* child(const char* name) const { return page()->findChild<T*>(QString::fromLatin1(name)); }

    void choose(int report)
    {
        auto* combo = child<QComboBox>("comboBox");
        combo->setCurrentIndex(combo->findData(report, Qt::UserRole));
    }

    void check(const QList<int>& ids)
    {
        objects.clear();
        auto* group = new QStandardItem(QStringLiteral("Fleet"));
        group->setData(-1, kTreeIdRole);
        for (int id : ids) {
            auto* o = new QStandardItem(QStringLiteral("Object %1").arg(id));
            o->setData(id, kTreeIdRole);
            group->appendRow(o);
        }
        objects.appendRow(group);
        QList<int> copy = ids;
        fixture->host->GetDialogObjsFromTo()->treeObjs->setModelAndCheckedO(&objects, &copy);
    }

    void period(qint64 from, qint64 to)
    {
        DialogObjsFromTo* panel = fixture->host->GetDialogObjsFromTo();
        panel->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(from));
        panel->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(to));
    }

    // A server's answer to a request of the page: the bodies' tests send none, so the page is
    // told to wait for it first (an answer nobody waits for is dropped: deliverUnasked).
    void deliver(const QByteArray& command, const QByteArray& data)
    {
        for (VeltPlugin* p : *fixture->host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("VeltReportPlugin") && command.startsWith("Report_"))
                QVERIFY(QMetaObject::invokeMethod(p->object, "expectAnswer", Q_ARG(QByteArray, command)));
        deliverUnasked(command, data);
    }

    void deliverUnasked(const QByteArray& command, const QByteArray& data)
    {
        for (VeltPlugin* p : *fixture->host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("Connection"))
                QVERIFY(QMetaObject::invokeMethod(p->object, "deliver", Q_ARG(QByteArray, command), Q_ARG(QByteArray, data)));
    }

    QByteArray sentData(const QByteArray& command) const
    {
        QByteArray data;
        for (VeltPlugin* p : *fixture->host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("Connection"))
                QMetaObject::invokeMethod(p->object, "sentData", Q_RETURN_ARG(QByteArray, data), Q_ARG(QByteArray, command));
        return data;
    }

    QAbstractItemModel* shown() const { return child<QTableView>("reportView")->model(); }
    QStandardItemModel* header() const
    {
        return qobject_cast<QStandardItemModel*>(shown()->data(shown()->index(0, 0), HorizontalHeaderRole).value<QObject*>());
    }

    void setDaily(bool on)
    {
        auto* daily = child<QCheckBox>("Daily");
        if (daily->isChecked() != on)
            daily->click();
    }

    // Further "Report.ini" keys the next start() writes ("group/key", value).
    QList<QPair<QString, QVariant>> reportSettings;
    std::unique_ptr<HostFixture> fixture;
    QStandardItemModel objects;
    BodiesTestPrompter prompter;
    std::unique_ptr<TestDatabase> tdb;
};
