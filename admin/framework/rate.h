#pragma once

// The fuel calibration dialog of one fuel-level sensor: rows of (frequency in Hz, volume in
// litres) kept in `rate` as 4-byte entries (16-bit frequency, 16-bit volume, low byte first), in
// ascending frequency, at most 255 of them. Imports ".hash1"/".hash2" files (Qt's QHash<int, int>
// stream form). "Ok" stores only a table every reader can take back: whole numbers 0 to 65535, at
// most 255 rows; anything else is refused naming the row, so a bad edit never erases a table.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPair>

class QGroupBox;
class QPushButton;
class QStandardItemModel;
class QTreeView;

class Rate : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 255;

    explicit Rate(QDialog* parent = nullptr);

    // The calibration bytes: set before refresh(), read after an accepted exec().
    QByteArray rate;

    QStandardItemModel* tableModel() const { return model; }

    // Entries of calibration bytes ((length / 4) modulo 256 of them, a trailing remainder ignored).
    static QList<QPair<quint16, quint16>> decode(const QByteArray& bytes);
    // Reads a calibration file's bytes whole; false (pairs untouched) when damaged or short.
    static bool readCalibrationFile(const QByteArray& bytes, QList<QPair<qint32, qint32>>* pairs);

public slots:
    // Appends one row per entry of `rate` to the rows already shown.
    void refresh();

private slots:
    void openFile();
    void saveRate();
    void addRec();
    void addRecAppro();
    void delRec();

private:
    void buildForm();
    void appendRow(const QString& frequency, const QString& volume);
    // The row number (from 1) and column of the first cell that is no whole number 0..65535, or 0.
    int firstBadRow(int* column) const;

    struct Ui
    {
        QPushButton* pbOpenFile = nullptr;
        QPushButton* pbOk = nullptr;
        QPushButton* pbCancel = nullptr;
        QGroupBox* groupBox = nullptr;
        QTreeView* tvTable = nullptr;
        QPushButton* pbAddAppro = nullptr;
        QPushButton* pbAdd = nullptr;
        QPushButton* pbDel = nullptr;
    } ui;
    QStandardItemModel* model = nullptr;
};
