#pragma once

// The object searches of the objects editors ("Get_objs_by_query_v2").
//
// Two request forms arrive under that command:
//  - the structured form: qint32 scope, QString field key, qint32 match kind, QString text;
//  - a search statement (one QString) as older editors wrote it, accepted only when it has one of
//    the few known shapes: the (distinct) object ids of one source restricted by one condition.
// Neither form is ever run as it came: both are turned into an ObjectSearch, and the statement
// that runs is one of a fixed set, with the texts and numbers as bound values.

#include <QByteArray>
#include <QString>
#include <QVariantList>

struct ObjectSearch
{
    enum Source { ObjectsProperty, Sensors, Commands, Groups };
    enum Match { Like, EqualsText, EqualsNumber };

    Source source = ObjectsProperty;
    bool distinct = true;
    // "Objects_property" rows of "Type" 10 or 2 whose "Value" is LIKE the pattern.
    bool textOrNumberValues = false;
    // "Objects_property" rows of that "Name" whose "Value" matches.
    bool byPropertyName = false;
    QString propertyName;
    // The column matched; one of the fixed names of the source.
    QString column;
    Match match = Like;
    QByteArray text; // the pattern or the text, UTF-8
    qint32 number = 0;

    // The statement that runs and its bound values; false when there is nothing to run.
    bool statement(QString* sql, QVariantList* binds) const;
};

// The structured form: scope 1 card properties (the key is a property name), 2 sensors ("Name",
// "Type", "Enum"), 3 device commands ("Name", "Description", "Operation", "ExecBy"), 4 groups
// ("Name"); an empty key searches card values of types 10 and 2 in every scope. Match kind 0
// contains (the text between two '%', its own wildcards kept), 1 equals the text, 2 equals the
// text read as an integer. False for anything else: an unknown scope, key or kind, or a kind 2
// text that is no integer.
bool objectSearchFromFields(qint32 scope, const QString& key, qint32 kind, const QString& text, ObjectSearch* out);

// The statement form. SQL keywords in any case, blanks free, identifiers in double quotes
// (optionally qualified by their table, tables optionally by the schema public), patterns as
// string literals ('...', with '' for a quote) or E-prefixed literals with backslash escapes
// (octal, hexadecimal, \uXXXX, and the usual letters). False for any other text; on false *why
// says where the text left the accepted shapes.
bool parseSearchStatement(const QString& statement, ObjectSearch* out, QString* why = nullptr);
