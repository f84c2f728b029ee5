/*
 * Turns a search request into an ObjectSearch and builds from it the parameterised query for the
 * ids of matching objects. A request arrives either as separate fields or as SQL text, which a
 * lexer splits into tokens and a recursive descent parser reduces to one of a few accepted shapes.
 * Received SQL is not passed on: statement() composes a new query from fixed text and the names in
 * kColumns, with the caller's values bound to it. Both entry points and statement() write their
 * results only on success.
 */
#include "servers/Objectkeep/objectsearch.h"

#include <QList>
#include <QSharedPointer>
#include <QTextCodec>
#include <QVector>

#include <limits>

namespace {

// Decides how a value is bound: Text as a QString, Bytes as a QByteArray cast to bytea, Int as a
// number, or for LIKE as a text pattern against the column cast to text.
enum class ColType { Text, Bytes, Int };

// One searchable column of one source. The two flags narrow only the statement form; the
// structured form ignores them, so it can run LIKE on the Int column "Type" although statementLike
// is false there.
struct Column
{
    ObjectSearch::Source source;
    const char* name;
    ColType type;
    bool statementLike;   // the statement form may match it with LIKE
    bool statementEquals; // the statement form may compare it with an integer
};

// The only column names that ever reach a statement.
const Column kColumns[] = {
    {ObjectSearch::ObjectsProperty, "Name", ColType::Text, true, false},
    {ObjectSearch::ObjectsProperty, "Description", ColType::Text, true, false},
    {ObjectSearch::ObjectsProperty, "Value", ColType::Bytes, true, false},
    {ObjectSearch::ObjectsProperty, "Visible", ColType::Text, true, false},
    {ObjectSearch::Sensors, "Name", ColType::Text, true, false},
    {ObjectSearch::Sensors, "Enum", ColType::Text, true, false},
    {ObjectSearch::Sensors, "Type", ColType::Int, false, true},
    {ObjectSearch::Commands, "Name", ColType::Text, true, false},
    {ObjectSearch::Commands, "Description", ColType::Text, true, false},
    {ObjectSearch::Commands, "ExecBy", ColType::Bytes, true, false},
    {ObjectSearch::Commands, "Operation", ColType::Int, false, true},
    {ObjectSearch::Groups, "Name", ColType::Text, true, false},
};

// Matches the name exactly, case included, and only within the given source: "Description" is
// found for Commands but not for Sensors. Null means the column cannot be searched, so callers
// test for it before use.
const Column* findColumn(ObjectSearch::Source source, const QString& name)
{
    for (const Column& c : kColumns) {
        if (c.source == source && name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Parses in 64 bits first so that a value too large shows up in the range test: 2147483648 parses,
// then exceeds the qint32 maximum and gives false. Empty or non-numeric text fails through ok. On
// failure *out keeps its value.
bool toInt32(const QString& text, qint32* out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    *out = qint32(v);
    return true;
}

bool validUtf8(const QByteArray& bytes)
{
    // NUL is legal UTF-8 and the decoder would let it pass, so it needs its own test.
    if (bytes.contains('\0'))
        return false;
    // invalidChars counts malformed sequences, while remainingChars is non-zero when the bytes
    // stop inside a character, as with a lone C3 at the end. Both must be zero.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

// --- the statement that runs -----------------------------------------------------------------------

bool ObjectSearch::statement(QString* sql, QVariantList* binds) const
{
    // The binds are positional, so each question mark added to the condition needs its value
    // appended in the same order. sql and binds stay untouched when the search is refused.
    QString from;
    QString idColumn;
    QString prefix; // table qualifier of the matched column
    switch (source) {
    case ObjectsProperty:
        from = QStringLiteral("\"Objects_property\"");
        idColumn = QStringLiteral("\"Id_objects\"");
        break;
    case Sensors:
        from = QStringLiteral("\"Sensors\"");
        idColumn = QStringLiteral("\"Id_objects\"");
        break;
    case Commands:
        from = QStringLiteral("\"Commands\"");
        idColumn = QStringLiteral("\"Id_object\"");
        break;
    // A group row holds no object id, so the link table supplies it, and the matched name is
    // qualified because two tables are in play. An object linked to two matching groups comes back
    // twice unless distinct is set.
    case Groups:
        from = QStringLiteral("\"Groups\" g JOIN \"Groups_objects\" go ON go.\"Id_group\" = g.\"Id\"");
        idColumn = QStringLiteral("go.\"Id_object\"");
        prefix = QStringLiteral("g.");
        break;
    }
    // PostgreSQL text cannot hold a NUL, so such a search is refused here. The column member needs
    // no test, as it is only looked up in kColumns.
    if (text.contains('\0') || propertyName.contains(QChar(0)))
        return false;

    QString where;
    QVariantList values;
    // This flag takes precedence: match, column and byPropertyName are not read when it is set.
    if (textOrNumberValues) {
        if (source != ObjectsProperty)
            return false;
        where = QStringLiteral("\"Type\" IN (10, 2) AND \"Value\" LIKE CAST(? AS bytea)");
        values << text;
    } else {
        const Column* col;
        // A property's name is data in a row, not a column, so it is bound first and the match
        // then applies to "Value". For name Serial and pattern %42% the condition is "Name" = ?
        // AND "Value" LIKE CAST(? AS bytea).
        if (byPropertyName) {
            if (source != ObjectsProperty)
                return false;
            col = findColumn(ObjectsProperty, QStringLiteral("Value"));
            where = QStringLiteral("\"Name\" = ? AND ");
            values << propertyName;
        } else {
            col = findColumn(source, column);
        }
        if (!col)
            return false;
        // Uses the name of the kColumns entry, not the caller's string. For Groups this gives
        // g."Name".
        const QString name = prefix + QLatin1Char('"') + QLatin1String(col->name) + QLatin1Char('"');
        switch (match) {
        // An Int column is cast to text so that a pattern can match its digits: %1% finds 10 and
        // 21. For a bytea column the pattern is cast instead, since LIKE needs both sides to be
        // bytea.
        case Like:
            if (col->type == ColType::Bytes) {
                where += name + QStringLiteral(" LIKE CAST(? AS bytea)");
                values << text;
            } else if (col->type == ColType::Text) {
                where += name + QStringLiteral(" LIKE ?");
                values << QString::fromUtf8(text);
            } else {
                where += QStringLiteral("CAST(") + name + QStringLiteral(" AS text) LIKE ?");
                values << QString::fromUtf8(text);
            }
            break;
        // Text against an Int column is refused, not converted. objectSearchFromFields avoids the
        // case by choosing EqualsNumber for such columns.
        case EqualsText:
            if (col->type == ColType::Bytes) {
                where += name + QStringLiteral(" = CAST(? AS bytea)");
                values << text;
            } else if (col->type == ColType::Text) {
                where += name + QStringLiteral(" = ?");
                values << QString::fromUtf8(text);
            } else {
                return false;
            }
            break;
        // Text and bytea columns are compared with the decimal digits of the number: 15 is bound
        // as "15", so a stored "015" or "15.0" does not match.
        case EqualsNumber:
            if (col->type == ColType::Bytes) {
                where += name + QStringLiteral(" = CAST(? AS bytea)");
                values << QByteArray::number(number);
            } else if (col->type == ColType::Text) {
                where += name + QStringLiteral(" = ?");
                values << QString::number(number);
            } else {
                where += name + QStringLiteral(" = ?");
                values << number;
            }
            break;
        }
    }
    *sql = QStringLiteral("SELECT %1%2 FROM %3 WHERE %4 ORDER BY 1")
               .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), idColumn, from, where);
    *binds = values;
    return true;
}

// --- the structured form ---------------------------------------------------------------------------

bool objectSearchFromFields(qint32 scope, const QString& key, qint32 kind, const QString& text, ObjectSearch* out)
{
    // Filled locally so that *out changes only when every check has passed. scope picks the
    // source; kind is 0 for contains, 1 for equals and 2 for equals as a number.
    ObjectSearch s;
    switch (scope) {
    case 1: s.source = ObjectSearch::ObjectsProperty; break;
    case 2: s.source = ObjectSearch::Sensors; break;
    case 3: s.source = ObjectSearch::Commands; break;
    case 4: s.source = ObjectSearch::Groups; break;
    default: return false;
    }
    // Runs before the branch for an empty key, so a kind of 3 is refused even there, where kind
    // has no other effect.
    if (kind < 0 || kind > 2 || text.contains(QChar(0)) || key.contains(QChar(0)))
        return false;
    const QByteArray bytes = text.toUtf8();

    if (key.isEmpty()) {
        // No field: card values of types 10 and 2 that contain the text, in every scope.
        s.source = ObjectSearch::ObjectsProperty;
        // The scope had to be valid, though its source has just been replaced. Scope 3 with the
        // text pump therefore searches property values with the pattern %pump%.
        s.textOrNumberValues = true;
        s.text = '%' + bytes + '%';
        *out = s;
        return true;
    }

    ColType type;
    // For object properties the key names a property and may be any text without NUL, since it is
    // bound as a value. For the other sources it has to be a column listed in kColumns.
    if (s.source == ObjectSearch::ObjectsProperty) {
        s.byPropertyName = true;
        s.propertyName = key;
        s.column = QStringLiteral("Value");
        type = ColType::Bytes;
    } else {
        const Column* col = findColumn(s.source, key);
        if (!col)
            return false;
        s.column = QLatin1String(col->name);
        type = col->type;
    }

    // Kind 1 on an Int column drops to the last branch: on Sensors "Type" the text 7 becomes
    // EqualsNumber with 7, and abc is refused. Kind 2 goes there for every type, so 007 on a
    // property value is compared as "7".
    if (kind == 0) {
        s.match = ObjectSearch::Like;
        s.text = '%' + bytes + '%';
    } else if (kind == 1 && type != ColType::Int) {
        s.match = ObjectSearch::EqualsText;
        s.text = bytes;
    } else {
        s.match = ObjectSearch::EqualsNumber;
        if (!toInt32(text.trimmed(), &s.number))
            return false;
    }
    *out = s;
    return true;
}

// --- the statement form ----------------------------------------------------------------------------

namespace {

struct Token
{
    // End closes a complete list. A Number carries no sign, which arrives as a separate Punct. An
    // Ident comes from double quotes and so is never taken for a keyword.
    enum Kind { End, Word, Ident, String, Number, Punct };
    Kind kind = End;
    QString text;     // Word: as written; Ident: the name; Punct: the character; Number: the digits
    QByteArray bytes; // String: the decoded literal
    // Index of the token's first character in the statement, used in error messages.
    int pos = 0;
};

// Splits the whole statement before any parsing, with i as the shared read position. On success
// each reader leaves i just past the last character it took.
class Lexer
{
public:
    explicit Lexer(const QString& s) : src(s) {}

    // Succeeds only on reaching the end, where it appends an End token, so a successful list is
    // never empty. The parser relies on this to look ahead without a bounds test. On failure the
    // tokens read so far stay in the list.
    bool run(QVector<Token>* tokens, QString* why)
    {
        while (true) {
            while (i < src.size() && (src.at(i) == QLatin1Char(' ') || src.at(i) == QLatin1Char('\t')
                                      || src.at(i) == QLatin1Char('\n') || src.at(i) == QLatin1Char('\r')))
                ++i;
            Token t;
            t.pos = i;
            if (i >= src.size()) {
                tokens->append(t);
                return true;
            }
            const QChar c = src.at(i);
            // Has to come before the word branch, which would take the E as a word and leave the
            // literal to be read without its escapes. Stepping over the E puts i on the opening
            // quote, where escapedString starts.
            if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < src.size() && src.at(i + 1) == QLatin1Char('\'')) {
                ++i;
                if (!escapedString(&t, why))
                    return false;
            } else if (c == QLatin1Char('\'')) {
                if (!plainString(&t, why))
                    return false;
            } else if (c == QLatin1Char('"')) {
                if (!quotedIdent(&t, why))
                    return false;
            } else if (c.isDigit() && c.unicode() < 128) {
                // Stops at the first character that is not an ASCII digit: 2.5 yields the three
                // tokens 2, . and 5, a sequence the parser does not accept.
                t.kind = Token::Number;
                while (i < src.size() && src.at(i).unicode() < 128 && src.at(i).isDigit())
                    t.text += src.at(i++);
            } else if ((c.unicode() < 128 && c.isLetter()) || c == QLatin1Char('_')) {
                t.kind = Token::Word;
                while (i < src.size() && src.at(i).unicode() < 128
                       && (src.at(i).isLetterOrNumber() || src.at(i) == QLatin1Char('_')))
                    t.text += src.at(i++);
            } else if (QStringLiteral("(),.=-").contains(c)) {
                // Just the characters the accepted shapes need. A semicolon or an asterisk outside
                // quotes ends in the error of the last branch.
                t.kind = Token::Punct;
                t.text = c;
                ++i;
                // "--" starts a comment: not part of any accepted shape.
                if (c == QLatin1Char('-') && i < src.size() && src.at(i) == QLatin1Char('-'))
                    return fail(why, QStringLiteral("comment at %1").arg(t.pos));
            } else {
                return fail(why, QStringLiteral("unexpected character '%1' at %2").arg(c).arg(t.pos));
            }
            tokens->append(t);
        }
    }

private:
    static bool fail(QString* why, const QString& text)
    {
        if (why)
            *why = text;
        return false;
    }

    // The text up to the closing quote, a doubled quote standing for one; i at the opening quote.
    bool quoted(QChar quote, const Token& t, QString* value, const char* unterminated, QString* why)
    {
        // The literal 'it''s' gives it's. A backslash has no special meaning here. Characters are
        // appended to *value, so it has to start empty.
        ++i; // opening quote
        while (true) {
            if (i >= src.size())
                return fail(why, QString::fromLatin1(unterminated).arg(t.pos));
            const QChar c = src.at(i++);
            if (c == quote) {
                if (i < src.size() && src.at(i) == quote) {
                    *value += c;
                    ++i;
                    continue;
                }
                break;
            }
            *value += c;
        }
        return true;
    }

    bool plainString(Token* t, QString* why)
    {
        t->kind = Token::String;
        QString value;
        if (!quoted(QLatin1Char('\''), *t, &value, "unterminated string at %1", why))
            return false;
        t->bytes = value.toUtf8();
        if (value.contains(QChar(0)))
            return fail(why, QStringLiteral("NUL in string at %1").arg(t->pos));
        return true;
    }

    // The value 0 to 15 of a hexadecimal digit in either case, or -1, which the escape loops use
    // as their stop or error signal.
    static int hexValue(QChar c)
    {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    // Decodes the E'...' form into bytes, not characters, because octal and \x escapes name single
    // bytes: \xC3\xA9 is one letter written as two escapes. Validity can therefore be judged only
    // once the whole literal has been read.
    bool escapedString(Token* t, QString* why)
    {
        t->kind = Token::String;
        QByteArray out;
        ++i; // opening quote
        while (true) {
            if (i >= src.size())
                return fail(why, QStringLiteral("unterminated string at %1").arg(t->pos));
            const QChar c = src.at(i++);
            if (c == QLatin1Char('\'')) {
                if (i < src.size() && src.at(i) == QLatin1Char('\'')) {
                    out += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            if (c != QLatin1Char('\\')) {
                out += QString(c).toUtf8();
                continue;
            }
            if (i >= src.size())
                return fail(why, QStringLiteral("unterminated string at %1").arg(t->pos));
            const QChar e = src.at(i++);
            const ushort u = e.unicode();
            if (u >= '0' && u <= '7') {
                // Takes up to three octal digits: \101 is 65, the letter A. Three digits can reach
                // 511, so the mask keeps the low byte; \777 gives 255, which the closing UTF-8
                // test then refuses.
                int v = u - '0';
                for (int k = 0; k < 2 && i < src.size() && src.at(i).unicode() >= '0' && src.at(i).unicode() <= '7'; ++k)
                    v = v * 8 + (src.at(i++).unicode() - '0');
                out += char(v & 0xff);
            } else if (u == 'x') {
                // Starting at -1 tells an \x without digits, an error, from one whose digits are
                // zero. \x41 gives 4 * 16 + 1 = 65.
                int v = -1;
                for (int k = 0; k < 2 && i < src.size() && hexValue(src.at(i)) >= 0; ++k)
                    v = (v < 0 ? 0 : v * 16) + hexValue(src.at(i++));
                if (v < 0)
                    return fail(why, QStringLiteral("bad \\x escape at %1").arg(i));
                out += char(v);
            } else if (u == 'u' || u == 'U') {
                // All 4 or 8 digits are required. Eight hexadecimal digits just fill the 32 bits
                // of v, so it cannot overflow.
                const int digits = u == 'u' ? 4 : 8;
                uint v = 0;
                for (int k = 0; k < digits; ++k) {
                    if (i >= src.size() || hexValue(src.at(i)) < 0)
                        return fail(why, QStringLiteral("bad unicode escape at %1").arg(i));
                    v = v * 16 + uint(hexValue(src.at(i++)));
                }
                if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                    return fail(why, QStringLiteral("bad unicode escape at %1").arg(i));
                out += QString::fromUcs4(&v, 1).toUtf8();
            } else if (u == 'b') {
                out += '\b';
            } else if (u == 'f') {
                out += '\f';
            } else if (u == 'n') {
                out += '\n';
            } else if (u == 'r') {
                out += '\r';
            } else if (u == 't') {
                out += '\t';
            } else {
                out += QString(e).toUtf8();
            }
        }
        // The database takes only valid UTF-8 without NUL; anything else never matched.
        if (!validUtf8(out))
            return fail(why, QStringLiteral("string at %1 is not valid text").arg(t->pos));
        t->bytes = out;
        return true;
    }

    bool quotedIdent(Token* t, QString* why)
    {
        t->kind = Token::Ident;
        return quoted(QLatin1Char('"'), *t, &t->text, "unterminated identifier at %1", why);
    }

    // Only a reference, so the statement must outlive the lexer.
    const QString& src;
    int i = 0;
};

// A column reference as written: an optional table and the column.
struct ColRef
{
    QString table;
    QString column;
};

// Or and And nodes use children, at least two and in written order; a Compare uses the other
// members and leaves children empty.
struct Node
{
    enum Kind { Or, And, Compare };
    Kind kind = Compare;
    QList<QSharedPointer<Node>> children;
    // Compare
    ColRef col;
    enum Op { Like, Equals, In } op = Like;
    // Chooses between string and numbers. LIKE sets it, IN never does, and '=' does so for a
    // quoted literal only; without it an Equals node holds exactly one number.
    bool isString = false;
    QByteArray string;
    QList<qint64> numbers;
};
typedef QSharedPointer<Node> NodePtr;

// Table name -> columns it has, for resolving unqualified references in the join.
QStringList tableColumns(const QString& table)
{
    // A column listed here can be resolved but not necessarily searched: Sensors "Rate" resolves,
    // then condition() refuses it because kColumns lacks it.
    if (table == QLatin1String("Groups"))
        return {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("IsRoot")};
    if (table == QLatin1String("Groups_objects"))
        return {QStringLiteral("Id_group"), QStringLiteral("Id_object")};
    if (table == QLatin1String("Objects_property"))
        return {QStringLiteral("Id"),   QStringLiteral("Id_objects"), QStringLiteral("Name"), QStringLiteral("Description"),
                QStringLiteral("Type"), QStringLiteral("Value"),      QStringLiteral("Visible")};
    if (table == QLatin1String("Sensors"))
        return {QStringLiteral("Id"),        QStringLiteral("Id_objects"), QStringLiteral("Name"),
                QStringLiteral("Measure"),   QStringLiteral("Type"),       QStringLiteral("Calculate"),
                QStringLiteral("Vid"),       QStringLiteral("Quality"),    QStringLiteral("Enum"),
                QStringLiteral("Rate")};
    if (table == QLatin1String("Commands"))
        return {QStringLiteral("Id"),        QStringLiteral("Id_object"), QStringLiteral("Name"),
                QStringLiteral("Operation"), QStringLiteral("Description"), QStringLiteral("ExecBy")};
    return {};
}

// Reads the tokens by recursive descent. source() fills tables and src, and all later name
// resolution depends on those two, so one instance serves one statement.
class Parser
{
public:
    Parser(const QVector<Token>& t, QString* w) : tokens(t), why(w) {}

    // SELECT "Id_objects" FROM "Sensors" WHERE "Name" LIKE '%pump%' gives source Sensors, column
    // Name, match Like and text %pump%. *out is written only after condition() has accepted the
    // tree.
    bool run(ObjectSearch* out)
    {
        if (!keyword("SELECT"))
            return fail(QStringLiteral("SELECT expected"));
        const bool distinct = acceptKeyword("DISTINCT");
        ColRef selected;
        if (!colRef(&selected))
            return false;
        if (!keyword("FROM"))
            return fail(QStringLiteral("FROM expected"));
        if (!source())
            return false;
        if (!keyword("WHERE"))
            return fail(QStringLiteral("WHERE expected"));
        NodePtr cond = expression(0);
        if (!cond)
            return false;
        // Anything left over is refused, such as a trailing ORDER BY or an unmatched closing
        // parenthesis.
        if (peek().kind != Token::End)
            return fail(QStringLiteral("text after the condition at %1").arg(peek().pos));

        ObjectSearch s;
        s.distinct = distinct;
        s.source = src;
        QString table;
        QString column;
        // The selected column stands before FROM, so it can be resolved only now that source() has
        // filled tables.
        if (!resolve(selected, &table, &column))
            return false;
        // The id column differs by table: "Id_objects" for properties and sensors, "Id_object" for
        // commands and the group link. Selecting "Id" of "Groups" is refused, as it identifies the
        // group and not an object.
        const QString idTable = src == ObjectSearch::Groups ? QStringLiteral("Groups_objects") : tables.first();
        const QString idColumn = (src == ObjectSearch::ObjectsProperty || src == ObjectSearch::Sensors)
                                     ? QStringLiteral("Id_objects")
                                     : QStringLiteral("Id_object");
        if (table != idTable || column != idColumn)
            return fail(QStringLiteral("the selection must be the object id"));
        if (!condition(cond, &s))
            return false;
        *out = s;
        return true;
    }

private:
    const Token& peek() const { return tokens.at(pos); }
    // Stays on the last token instead of moving past it, so peek() remains within the list however
    // often this is called.
    const Token& take() { return tokens.at(pos < tokens.size() - 1 ? pos++ : pos); }

    // Keeps the first message, which comes from the innermost check; callers can then report a
    // general one without replacing it. This needs *why to be empty at the start, which
    // parseSearchStatement sees to.
    bool fail(const QString& text)
    {
        if (why && why->isEmpty())
            *why = text;
        return false;
    }

    // Keywords match in any case, but only as unquoted words.
    bool isKeyword(const Token& t, const char* kw) const
    {
        return t.kind == Token::Word && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool acceptKeyword(const char* kw)
    {
        if (!isKeyword(peek(), kw))
            return false;
        take();
        return true;
    }
    bool keyword(const char* kw) { return acceptKeyword(kw); }
    bool acceptPunct(char p)
    {
        if (peek().kind != Token::Punct || peek().text != QLatin1Char(p))
            return false;
        take();
        return true;
    }

    // [public .] "Table"
    bool tableName(QString* name)
    {
        // Unquoted public is accepted in any case and must be followed by a dot. Quoted "public"
        // counts as the schema only if a dot follows; otherwise it is read as the table name.
        if (peek().kind == Token::Word && peek().text.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0) {
            take();
            if (!acceptPunct('.'))
                return fail(QStringLiteral("'.' expected after the schema"));
        } else if (peek().kind == Token::Ident && peek().text == QLatin1String("public") && pos + 1 < tokens.size()
                   && tokens.at(pos + 1).kind == Token::Punct && tokens.at(pos + 1).text == QLatin1String(".")) {
            take();
            take();
        }
        // An unquoted table name is refused. PostgreSQL folds such names to lower case, so it
        // would mean a different table.
        if (peek().kind != Token::Ident)
            return fail(QStringLiteral("table name expected at %1").arg(peek().pos));
        *name = take().text;
        return true;
    }

    // Accepts one of three single tables, or "Groups" and "Groups_objects" joined in either order.
    // "Groups" alone ends as an unknown source, since it has no object id to select.
    bool source()
    {
        QString first;
        if (!tableName(&first))
            return false;
        tables = QStringList{first};
        const bool inner = acceptKeyword("INNER");
        if (inner || isKeyword(peek(), "JOIN")) {
            if (!keyword("JOIN"))
                return fail(QStringLiteral("JOIN expected"));
            QString second;
            if (!tableName(&second))
                return false;
            // Must happen before the ON condition is read, because resolve() looks only at the
            // names in tables.
            tables.append(second);
            const QStringList pair{QStringLiteral("Groups"), QStringLiteral("Groups_objects")};
            if (!(tables == pair || (tables.at(0) == pair.at(1) && tables.at(1) == pair.at(0))))
                return fail(QStringLiteral("only groups and their objects may be joined"));
            if (!keyword("ON"))
                return fail(QStringLiteral("ON expected"));
            ColRef a;
            ColRef b;
            if (!colRef(&a) || !acceptPunct('=') || !colRef(&b))
                return fail(QStringLiteral("join condition expected"));
            // The equality may be written either way round. Comparing resolved names also admits
            // unqualified columns: in "Id_group" = "Id" each has a single owner.
            QString ta, ca, tb, cb;
            if (!resolve(a, &ta, &ca) || !resolve(b, &tb, &cb))
                return false;
            const bool ab = ta == QLatin1String("Groups_objects") && ca == QLatin1String("Id_group")
                            && tb == QLatin1String("Groups") && cb == QLatin1String("Id");
            const bool ba = tb == QLatin1String("Groups_objects") && cb == QLatin1String("Id_group")
                            && ta == QLatin1String("Groups") && ca == QLatin1String("Id");
            if (!ab && !ba)
                return fail(QStringLiteral("the join must be on the group id"));
            src = ObjectSearch::Groups;
            return true;
        }
        if (first == QLatin1String("Objects_property"))
            src = ObjectSearch::ObjectsProperty;
        else if (first == QLatin1String("Sensors"))
            src = ObjectSearch::Sensors;
        else if (first == QLatin1String("Commands"))
            src = ObjectSearch::Commands;
        else
            return fail(QStringLiteral("unknown source \"%1\"").arg(first));
        return true;
    }

    // Takes a quoted name with at most one qualifier. An empty table tells resolve() that none was
    // written.
    bool colRef(ColRef* out)
    {
        if (peek().kind != Token::Ident)
            return fail(QStringLiteral("quoted column name expected at %1").arg(peek().pos));
        const QString first = take().text;
        if (acceptPunct('.')) {
            if (peek().kind != Token::Ident)
                return fail(QStringLiteral("quoted column name expected at %1").arg(peek().pos));
            out->table = first;
            out->column = take().text;
        } else {
            out->table.clear();
            out->column = first;
        }
        return true;
    }

    // The table a reference belongs to within the source.
    bool resolve(const ColRef& ref, QString* table, QString* column)
    {
        if (!ref.table.isEmpty()) {
            if (!tables.contains(ref.table) || !tableColumns(ref.table).contains(ref.column))
                return fail(QStringLiteral("unknown column \"%1\".\"%2\"").arg(ref.table, ref.column));
            *table = ref.table;
            *column = ref.column;
            return true;
        }
        // Exactly one table must own the column: none means unknown, two would be ambiguous. The
        // column lists of the two joined tables share no name, so a known column needs no
        // qualifier there.
        QStringList owners;
        for (const QString& t : tables) {
            if (tableColumns(t).contains(ref.column))
                owners << t;
        }
        if (owners.size() != 1)
            return fail(QStringLiteral("unknown or ambiguous column \"%1\"").arg(ref.column));
        *table = owners.first();
        *column = ref.column;
        return true;
    }

    // expr := term (OR term)* ; term := factor (AND factor)* ; factor := '(' expr ')' | comparison
    NodePtr expression(int depth)
    {
        // depth counts open parentheses, so eight nested levels pass and the ninth is refused.
        // This bounds the recursion whatever the length of the statement.
        if (depth > 8) {
            fail(QStringLiteral("too deeply nested"));
            return NodePtr();
        }
        // OR forms the outer chain, which makes AND bind tighter: a OR b AND c becomes Or(a,
        // And(b, c)).
        return chain(&Parser::term, "OR", Node::Or, depth);
    }

    NodePtr term(int depth) { return chain(&Parser::factor, "AND", Node::And, depth); }

    // operand (keyword operand)*: the lone operand, or a node of kind over all of them.
    NodePtr chain(NodePtr (Parser::*operand)(int), const char* keyword, Node::Kind kind, int depth)
    {
        NodePtr first = (this->*operand)(depth);
        if (!first)
            return NodePtr();
        // A lone operand gets no wrapper, so a single comparison, in parentheses or not, reaches
        // condition() as a Compare node.
        if (!isKeyword(peek(), keyword))
            return first;
        // Operands of one chain become siblings: a OR b OR c is one node with three children. A
        // parenthesised group of the same kind stays a child node of its own.
        NodePtr node(new Node);
        node->kind = kind;
        node->children << first;
        while (acceptKeyword(keyword)) {
            NodePtr next = (this->*operand)(depth);
            if (!next)
                return NodePtr();
            node->children << next;
        }
        return node;
    }

    NodePtr factor(int depth)
    {
        if (acceptPunct('(')) {
            NodePtr inner = expression(depth + 1);
            if (!inner)
                return NodePtr();
            if (!acceptPunct(')')) {
                fail(QStringLiteral("')' expected at %1").arg(peek().pos));
                return NodePtr();
            }
            return inner;
        }
        NodePtr node(new Node);
        if (!colRef(&node->col))
            return NodePtr();
        if (acceptKeyword("LIKE")) {
            node->op = Node::Like;
            if (peek().kind != Token::String) {
                fail(QStringLiteral("pattern expected at %1").arg(peek().pos));
                return NodePtr();
            }
            node->isString = true;
            node->string = take().bytes;
            return node;
        }
        if (acceptPunct('=')) {
            node->op = Node::Equals;
            if (peek().kind == Token::String) {
                node->isString = true;
                node->string = take().bytes;
                return node;
            }
            qint64 v = 0;
            if (!number(&v))
                return NodePtr();
            node->numbers << v;
            return node;
        }
        if (acceptKeyword("IN")) {
            node->op = Node::In;
            if (!acceptPunct('(')) {
                fail(QStringLiteral("'(' expected at %1").arg(peek().pos));
                return NodePtr();
            }
            // At least one integer is required, and a quoted string is not accepted in the list.
            do {
                qint64 v = 0;
                if (!number(&v))
                    return NodePtr();
                node->numbers << v;
            } while (acceptPunct(','));
            if (!acceptPunct(')')) {
                fail(QStringLiteral("')' expected at %1").arg(peek().pos));
                return NodePtr();
            }
            return node;
        }
        fail(QStringLiteral("LIKE, '=' or IN expected at %1").arg(peek().pos));
        return NodePtr();
    }

    // Ten digits are enough for any qint32, and longer runs are refused even if they are leading
    // zeros. The sign is applied in 64 bits before the range test, which is what lets -2147483648
    // through.
    bool number(qint64* out)
    {
        const bool negative = acceptPunct('-');
        if (peek().kind != Token::Number)
            return fail(QStringLiteral("integer expected at %1").arg(peek().pos));
        const QString digits = take().text;
        bool ok = false;
        qint64 v = digits.toLongLong(&ok);
        if (!ok || digits.size() > 10)
            return fail(QStringLiteral("integer out of range"));
        v = negative ? -v : v;
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("integer out of range"));
        *out = v;
        return true;
    }

    // The column a comparison names, in the searched table (never the join's other table).
    bool comparedColumn(const NodePtr& n, QString* column)
    {
        QString table;
        if (!resolve(n->col, &table, column))
            return false;
        // In the join only the columns of "Groups" may be compared. A condition on "Id_group"
        // resolves, but to the link table, and is refused.
        const QString searched = src == ObjectSearch::Groups ? QStringLiteral("Groups") : tables.first();
        if (table != searched)
            return fail(QStringLiteral("condition on an unsearched table"));
        return true;
    }

    // Kind and op are tested first, so an unrelated node is turned down without touching *why. A
    // column that does not resolve records its own message, and the general one reported later
    // does not replace it.
    bool isCompare(const NodePtr& n, const char* column, Node::Op op)
    {
        QString c;
        return n->kind == Node::Compare && n->op == op && comparedColumn(n, &c) && c == QLatin1String(column);
    }

    // "Type" IN (10, 2) or ("Type" = 10 OR "Type" = 2), in either order.
    bool isTextOrNumberTypes(const NodePtr& n)
    {
        QList<qint64> values;
        if (n->kind == Node::Compare) {
            if (!isCompare(n, "Type", Node::In))
                return false;
            values = n->numbers;
        } else if (n->kind == Node::Or) {
            for (const NodePtr& child : n->children) {
                if (!isCompare(child, "Type", Node::Equals) || child->isString)
                    return false;
                values << child->numbers.first();
            }
        } else {
            return false;
        }
        // The size test excludes duplicates and extras: (2, 10) passes, while (10, 10) and (10, 2,
        // 3) do not. It must be this exact pair, because statement() writes the types as fixed
        // text and any other set would change the search.
        return values.size() == 2 && values.contains(10) && values.contains(2);
    }

    bool condition(const NodePtr& n, ObjectSearch* s)
    {
        if (n->kind == Node::And) {
            if (src != ObjectSearch::ObjectsProperty || n->children.size() != 2)
                return fail(QStringLiteral("not an accepted condition"));
            // Tries both orders, with the "Value" comparison second and then first. "Name" =
            // 'Serial' AND "Value" LIKE '%42%' matches in the first round, with Serial as the
            // property name and %42% as the pattern.
            for (int k = 0; k < 2; ++k) {
                const NodePtr& other = n->children.at(k);
                const NodePtr& value = n->children.at(1 - k);
                if (!isCompare(value, "Value", Node::Like))
                    continue;
                if (isTextOrNumberTypes(other)) {
                    s->textOrNumberValues = true;
                    s->text = value->string;
                    return true;
                }
                if (isCompare(other, "Name", Node::Equals) && other->isString) {
                    s->byPropertyName = true;
                    s->propertyName = QString::fromUtf8(other->string);
                    s->column = QStringLiteral("Value");
                    s->match = ObjectSearch::Like;
                    s->text = value->string;
                    return true;
                }
            }
            return fail(QStringLiteral("not an accepted condition"));
        }
        // An Or is accepted only inside the type test above, so one that arrives here is refused.
        if (n->kind != Node::Compare)
            return fail(QStringLiteral("not an accepted condition"));
        QString column;
        if (!comparedColumn(n, &column))
            return false;
        // Shapes with a single comparison are governed by kColumns: a new entry with the right
        // flag is enough to accept another column, provided tableColumns lists it too.
        const Column* col = findColumn(src, column);
        if (!col)
            return fail(QStringLiteral("column \"%1\" cannot be searched").arg(column));
        if (n->op == Node::Like && col->statementLike) {
            s->column = column;
            s->match = ObjectSearch::Like;
            s->text = n->string;
            return true;
        }
        // "Operation" = 3 is accepted on Commands. A quoted value is not, nor is IN, even with one
        // number.
        if (n->op == Node::Equals && !n->isString && col->statementEquals) {
            s->column = column;
            s->match = ObjectSearch::EqualsNumber;
            // The narrowing loses nothing, since number() has already limited the value to the
            // qint32 range.
            s->number = qint32(n->numbers.first());
            return true;
        }
        return fail(QStringLiteral("not an accepted comparison on \"%1\"").arg(column));
    }

    // This and why are borrowed from parseSearchStatement and have to outlive the parser. The list
    // must be non-empty and closed by End.
    const QVector<Token>& tokens;
    QString* why;
    int pos = 0;
    QStringList tables;
    ObjectSearch::Source src = ObjectSearch::ObjectsProperty;
};

} // namespace

bool parseSearchStatement(const QString& statement, ObjectSearch* out, QString* why)
{
    // Parser::fail writes only into an empty string, so a message left from an earlier call would
    // hide the new one. why may be null.
    if (why)
        why->clear();
    // The longest statement of the editors is a few hundred characters.
    if (statement.size() > 65536) {
        if (why)
            *why = QStringLiteral("statement too long");
        return false;
    }
    // Lexing finishes before parsing starts, so a character the lexer refuses is reported even if
    // the grammar already breaks earlier in the statement.
    QVector<Token> tokens;
    Lexer lexer(statement);
    if (!lexer.run(&tokens, why))
        return false;
    Parser parser(tokens, why);
    return parser.run(out);
}
