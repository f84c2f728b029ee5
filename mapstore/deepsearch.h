// Text search along chains of templates in the database back end: every linked path whose names
// match a typed text, one level of a level-by-level search, which templates hold a matching name,
// and the statement that reads the path above one known object.
//
// Search texts are always bound values ("%" + text + "%", ILIKE); template numbers, table names
// and Sem_Ids, which the library makes itself, stand in the statement text. Tables are tested
// against the caller's list of existing tables, never by a statement.

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The statement of find_deep and its pattern values in placeholder order; false (both untouched)
// when `statement` is null or a table of the chain is not in `tables`.
bool make_template_chain_sql(QString* statement, QList<int> chain, QStringList tables, QString mask, QStringList* patterns);
// The one-level statement of find_deep_by_str_list (objects of the chain's last template linked to
// the last id, name matching the last mask). False when a table is missing, and when the chain has
// an upper level but no id to link to.
bool make_template_chain_sql_for_stringlist(QString* statement, QList<int> chain, QStringList tables, QStringList masks,
                                            QList<qint64> ids, QStringList* patterns);
// The path along the chain ending at object `semId` of the chain's last template: Sem_Id and name
// of each object, top first. A null text when a table is missing.
QString create_whereabouts_chain_sql(qint64 semId, QList<int> chain, QStringList tables);
// Appends the templates whose objects' names match every word of the mask; true when each word
// matched somewhere.
bool there_is_in_data_tables(QString mask, QStringList tables, QList<int>* templates);
// Every linked path along the chain whose last name holds the mask, or whose names hold its words
// (last word on the last template, upwards). Appends names and Sem_Ids, top first; true when any.
// `limit` is accepted and does not cut the result.
bool find_deep(QString mask, int limit, QStringList tables, QList<int> chain, QList<QStringList>* names,
               QList<QList<qint64>>* semIds);
// One step down a level-by-level search: objects of the candidate chain's last template whose name
// holds the last mask and that link to the last id. Appends (masks before it + name, ids + Sem_Id).
bool find_deep_by_str_list(QStringList masks, QList<qint64> ids, int limit, QStringList tables, QList<int> compulsory,
                           QList<int> candidate, QList<QStringList>* names, QList<QList<qint64>>* semIds);
