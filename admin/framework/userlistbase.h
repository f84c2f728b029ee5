#pragma once

// The user list editors of the admin plug-ins: the accounts of one server, one row per user (ID,
// Login, Password, Description, optionally Email and Mobile phone, Is admin), saved one row at a
// time with "Fix_user" (a deletion is the id negated, sent after a Yes to "Delete?"). Stored passwords
// never reach the panel: the password cell holds only what was typed since the last list. A new
// row starts as no administrator and is sent only with a real login and a typed password; the
// placeholders of cells left untouched go out as empty texts. A row that cannot be sent makes the
// save question's Yes a Cancel, so its edits stay. The server answers "Fix_user" with why it
// refused (empty when done); a refusal of a change is shown and its row keeps the edits, marked
// unsaved. Servers that know versions give each account's version after the list; a change sends
// the version of its account, so a save made on a list older than another's change is refused,
// and a stored change's answer brings the version now stored for the next save. A change saved
// while the account's earlier one is unanswered waits for that answer and goes with its version.
// A change that cannot leave (no link) or reach its server (not running) is said so and keeps its
// row's edits, unsaved; a closed list still takes the answers of its changes and comes back for
// one not stored. Edits made while a change is out stay over its answer: the list is not read back;
// a list read while a change is held shows that change on its row. A row that keeps its edits
// over a list read keeps the version they were made on: another's change since is refused, never
// stored over.
//
// The plug-ins differ in the style below: the list command, the contact columns, the order of the
// rows, the password's mask, where a new row goes, whether "Save" follows the row's state, and
// whether a save waits for the server's answer or is taken as made.

#include "admin/framework/setupbase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>

class PasswEditDelegate;
class QLabel;
class QLineEdit;
class QStandardItem;

class UserListBase : public SetupBase
{
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;       // user id on the id cell
    static constexpr int PasswordRole = Qt::UserRole + 1; // typed password on the password cell
    static constexpr int EditedRole = Qt::UserRole + 2;   // on the id cell: edits not yet sent
    static constexpr int SentNewRole = Qt::UserRole + 3;  // on the id cell: a new user sent, the list brings it
    static constexpr int SortRole = Qt::UserRole + 16;

    enum Option {
        Contacts = 0x01,         // Email and Mobile phone columns, sent and read
        ServerOrder = 0x02,      // rows in the server's order, no sorting and no find line
        FixedMask = 0x04,        // every stored or typed password shows passwordMask(); else a
                                 // typed one shows one "o" a character, a stored one nothing
        NewRowFirst = 0x08,      // a new row goes on top and becomes the current row
        SaveWhenSendable = 0x10, // "Save" on only while the current row can be sent
        TakenAsSaved = 0x20,     // a sent row counts as stored at once (until a refusal, and
                                 // for a new row to learn its id); "No" puts a row back
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Style
    {
        QByteArray listCommand; // the request of the list (its answer has the same name)
        QString titleSuffix;    // after the server name in the window title
        Options options;
    };

    struct UserFields
    {
        qint32 id = 0;
        QString login;
        QString password;
        QString description;
        QString email;
        QString phone;
        bool admin = false;
    };

    UserListBase(const Style& style, AdminPluginInterface* plugin, AdminKernelInterface* kernel,
                 QWidget* parent = nullptr);
    ~UserListBase() override;

    void makeTitle(QByteArray& name) override;
    // False, with a message, for a row that cannot be sent (no login, a new user without password).
    bool saveChanges() override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    // The answers of "Fix_user".
    bool takesWhileClosed(const QByteArray& command) const override;
    // The changes out or held got no answer: their rows keep the edits, unsaved, named in one word.
    void linkEnded() override;
    void reload() override;

    void setHeaderForProperties();
    void fillUserModel(QDataStream& in);
    // The fields a save of row sends (placeholders of a new row as empty texts).
    UserFields rowFields(int row) const;
    // Why row cannot be sent, or empty when it can.
    QString refusal(int row) const;
    // "Fix_user" payloads: an addition or change (flag last), a deletion.
    QByteArray fixUserRequest(const UserFields& user) const;
    static QByteArray deleteUserRequest(int id);
    // The rows of a list answer (with contacts: e-mail and phone after the flag), up to the end or
    // the first row cut short; the password field is dropped.
    static QList<UserFields> readUsers(QDataStream& in, bool contacts);

    // The version of an account as the last list or stored change gave it; empty when unknown.
    QByteArray versionOf(qint32 id) const { return versions.value(id); }
    int adminColumn() const { return has(Contacts) ? 6 : 4; }
    int currentRow() const { return currentUser.isValid() ? currentUser.row() : -1; }
    QAction* saveAction() const { return actSave; }
    QStandardItemModel* usersModel() const { return modelUsers; }
    QTreeViewStartEd* usersView() const { return viewUsers; }
    static QString passwordMask() { return QStringLiteral("********"); }

public slots:
    void saveProperties() override;
    void OnReload();
    void OnStartEdit(QModelIndex index);
    void OnChangedUser(QStandardItem* item);
    void OnClickedUser(QModelIndex index);
    void OnAddUser();
    void OnDelUser();

protected:
    void dropChanges() override;
    // A change the server never got is unsaved again on its row.
    void requestNotDelivered(const QByteArray& command) override;

private:
    bool has(Option option) const { return style.options.testFlag(option); }
    void attachChangeHandler(bool attach);
    void setCurrentRow(int row);
    void setRow(int row, const UserFields& user, bool isStored);
    // Sends the current row; false when it was refused (and said why).
    bool sendCurrentRow();
    // Asks for the list without clearing it: its answer keeps the rows not yet saved.
    void readBack();
    void markEdited(int row, bool edited);
    // Whether a row holds edits not yet sent.
    bool anyRowEdited() const;
    // Removes a row of the list with no question; the other rows keep their edits.
    void takeOutRow(int row);
    // Takes out the rows a list answer must not replace: new ones and those with edits.
    QList<QList<QStandardItem*>> takeUnsavedRows(int* current);
    void putBackUnsavedRows(const QList<QList<QStandardItem*>>& rows, int current);

    // A "Fix_user" sent and not yet answered; the server answers in the order sent.
    struct SentSave
    {
        bool remove = false;
        UserFields fields;     // as sent
        bool wasStored = false;
        UserFields storedBefore; // what the list held for the account before the send
        qint64 sentAt = 0;       // on clock
        quint64 editsBefore = 0; // edits made in the list before the send
    };
    void takeFixUserAnswer(QDataStream& in);
    static QString noLinkText();
    // Whether a change of the account sent after sentAfter (on clock) is not yet answered.
    bool awaitsChange(qint32 id, qint64 sentAfter) const;
    // A refused change: its row, when still shown, keeps the edits and is unsaved again; false
    // when the row is gone.
    bool keepRefused(const SentSave& sent);

    const Style style;
    PasswEditDelegate* passwordDelegate = nullptr;
    QLineEdit* findLine = nullptr;
    QPersistentModelIndex currentUser;
    QHash<qint32, UserFields> stored; // as the last list gave them, by id
    QHash<qint32, QByteArray> versions; // by id, from servers that know versions
    QList<SentSave> awaited;            // oldest first
    QHash<qint32, SentSave> held;       // by account: a change made while an earlier one was unanswered
    QElapsedTimer clock;
    quint64 edits = 0; // cells edited by the administrator, counted
    bool rewriting = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UserListBase::Options)
