#pragma once

// What every server's writing commands are held to, for the tests that walk them: each command a
// server takes is placed as a reader or a writer; each writer has a case made on rows changed
// since they were read (unless its frame names no version) and one for a target deleted
// meanwhile; neither may change anything stored. A server whose stored writes tell the
// administrators' panels also gives each writer a case that stores (Made::Stored).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <functional>

namespace WriterGuards {

// Stored: made on what is stored now, by the sender alone; the other two are refused.
enum class Made { Stale, Gone, Stored };

template <typename Fixture, typename Request>
struct Case
{
    const char* name;
    Made made;
    // Builds the target as the sender read it, then changes or deletes it as someone else would
    // meanwhile; returns what the sender then sends.
    std::function<Request(Fixture&)> request;
};

template <typename Fixture, typename Request, typename Answer>
struct Writer
{
    const char* command;
    Answer answer;
    // Why the command has no stale case (its frame names no version); null when it has one.
    const char* noStale;
    QList<Case<Fixture, Request>> cases;
};

// The command names a dispatch written as a chain of comparisons takes, read from its source: each
// name compared with `command` or `cmd` (or the variables given), not with a member of that name. A
// branch added to the chain is then taken without being placed, and the placement check says so.
// Empty when the file cannot be read.
inline QList<QByteArray> dispatchedNames(const QString& sourcePath,
                                         const QStringList& variables = {QStringLiteral("cmd"), QStringLiteral("command")})
{
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression compared(
        QStringLiteral("(?<![\\w.>])(?:%1)\\s*==\\s*\"([A-Za-z0-9_]+)\"").arg(variables.join(QLatin1Char('|'))));
    QList<QByteArray> names;
    auto it = compared.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        const QByteArray name = it.next().captured(1).toUtf8();
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Why the placement is wrong: a command taken but in neither list or in both, or a placed name
// not taken (when taken is given); empty when right.
inline QString placementProblem(const QList<QByteArray>& taken, const QList<QByteArray>& writers,
                                const QList<QByteArray>& readers)
{
    const QSet<QByteArray> w(writers.cbegin(), writers.cend());
    const QSet<QByteArray> r(readers.cbegin(), readers.cend());
    for (const QByteArray& name : taken) {
        if (w.contains(name) == r.contains(name))
            return QStringLiteral("%1 must be in exactly one of the writers and the readers").arg(QString::fromUtf8(name));
    }
    if (!taken.isEmpty()) {
        const QSet<QByteArray> t(taken.cbegin(), taken.cend());
        for (const QByteArray& name : writers + readers) {
            if (!t.contains(name))
                return QStringLiteral("%1 is placed but not taken").arg(QString::fromUtf8(name));
        }
    }
    const QSet<QByteArray> both = QSet<QByteArray>(w).intersect(r);
    return both.isEmpty() ? QString() : QStringLiteral("%1 is both a writer and a reader").arg(QString::fromUtf8(*both.begin()));
}

// Why the cases are wrong: a writer without a case for a deleted target, without a stale case
// and no reason, or with both, or a writer of the list without cases at all.
template <typename W>
QString casesProblem(const QList<W>& all, const QList<QByteArray>& writers)
{
    QSet<QByteArray> cased;
    for (const W& w : all) {
        cased.insert(w.command);
        bool stale = false, gone = false;
        for (const auto& c : w.cases) {
            stale = stale || c.made == Made::Stale;
            gone = gone || c.made == Made::Gone;
        }
        if (!gone)
            return QStringLiteral("writer %1 has no case for a deleted target").arg(QLatin1String(w.command));
        if (stale == (w.noStale != nullptr))
            return QStringLiteral("writer %1 needs a stale case or the reason it has none").arg(QLatin1String(w.command));
    }
    for (const QByteArray& name : writers) {
        if (!cased.contains(name))
            return QStringLiteral("writer %1 has no stale or deleted-target case").arg(QString::fromUtf8(name));
    }
    return QString();
}

// Why the stored cases are wrong: a writer of the list without a case that stores; empty when
// every one has.
template <typename W>
QString storedCasesProblem(const QList<W>& all, const QList<QByteArray>& writers)
{
    QSet<QByteArray> stored;
    for (const W& w : all) {
        for (const auto& c : w.cases) {
            if (c.made == Made::Stored)
                stored.insert(w.command);
        }
    }
    for (const QByteArray& name : writers) {
        if (!stored.contains(name))
            return QStringLiteral("writer %1 has no case that stores").arg(QString::fromUtf8(name));
    }
    return QString();
}

// One test data row per case of every writer on each back end, named "<back end>, <command>,
// <case>"; add fills the row's columns from (sqlite, writer index, case index). Only the cases
// made as given: the refused ones (stale and gone) by default.
template <typename W, typename Add>
void addCaseRows(const QList<W>& all, Add add, bool storedOnly = false)
{
    for (const bool sqlite : {false, true}) {
        for (int w = 0; w < all.size(); ++w) {
            for (int i = 0; i < all.at(w).cases.size(); ++i) {
                if ((all.at(w).cases.at(i).made == Made::Stored) != storedOnly)
                    continue;
                add(QTest::addRow("%s, %s, %s", sqlite ? "sqlite" : "postgres", all.at(w).command,
                                  all.at(w).cases.at(i).name),
                    sqlite, w, i);
            }
        }
    }
}

// One test data row per case of every writer, named "<command>, <case>", in the column "index"
// (writer * 100 + case): the refused cases, or those that store.
template <typename W>
void addIndexRows(const QList<W>& all, bool storedOnly)
{
    QTest::addColumn<int>("index");
    for (int w = 0; w < all.size(); ++w) {
        for (int i = 0; i < all.at(w).cases.size(); ++i) {
            if ((all.at(w).cases.at(i).made == Made::Stored) == storedOnly)
                QTest::addRow("%s, %s", all.at(w).command, all.at(w).cases.at(i).name) << w * 100 + i;
        }
    }
}

// The rows of tables as sorted text lines, for comparing what is stored before and after.
inline QString tablesText(const QSqlDatabase& db, const QStringList& tables)
{
    QStringList out;
    for (const QString& table : tables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table))) {
            out << table + QStringLiteral(": unreadable");
            continue;
        }
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows << cells.join(QLatin1Char(','));
        }
        rows.sort();
        out << table + QStringLiteral(": ") + rows.join(QStringLiteral(" | "));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace WriterGuards
