#pragma once

// The object card window: property names and values of one object, editable in place (text,
// numbers, dates, flags) or through dialogs (colours, pictures), stored back as a whole card.

#include <QMap>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include "common/records.h"

class QGridLayout;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

Q_DECLARE_METATYPE(CardsProperty)

class ObjectCardForm : public QWidget
{
    Q_OBJECT
public:
    explicit ObjectCardForm(QWidget* parent = nullptr);
    ~ObjectCardForm() override;

    // Shown properties by table row.
    QMap<int, CardsProperty> card;
    int objectId = 0;

    void Clear();
    void SetTitle(const QString& title);
    // Appends one row; a type the form does not show gives none (false).
    bool SetField(const QString& name, QVariant::Type type, const QByteArray& value, short mark);
    // Asks about unstored edits: Yes stores them, No drops them; Cancel leaves them.
    int wasChange();
    static bool shownType(int type);

    bool isChanged() const { return changed; }
    // The answer to the last save came: stored, or refused (its edits unstored again).
    void saveAnswered(bool stored);
    // The link ended before the last save's answer: its edits are unstored again, for the user to
    // save when he is back.
    void saveUnanswered() { saveAnswered(false); }
    QStandardItemModel* tableModel() const { return model; }
    QTableView* table() const { return tableView; }

public slots:
    void OnEditProperty(const QModelIndex& index);
    void ObjectCardSave_SLOT();
    void ObjectCardUpdate_SLOT();
    void on_pushButton_clicked();

signals:
    void ObjectCardSave_SIGNAL(QMap<int, CardsProperty> card);
    void ObjectCardUpdate_SIGNAL();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onItemChanged(QStandardItem* item);

    QGridLayout* gridLayout = nullptr;
    QTableView* tableView = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton_3 = nullptr;
    QStandardItemModel* model = nullptr;
    bool changed = false;
    bool filling = false;
    // Rows whose value the operator edited: only these are encoded anew on a save, the others go
    // back with the bytes they came with.
    QSet<int> edited;
    // The rows of the save sent whose answer has not come.
    QSet<int> sending;
};
