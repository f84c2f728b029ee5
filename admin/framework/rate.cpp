/*
 * Edits one sensor's calibration table as text rows and turns them into the 4-byte entries of
 * `rate` and back. refresh() decodes `rate` into rows, openFile() replaces the rows with an
 * imported file, and the add and delete buttons change them in the model. None of these touch
 * `rate`: only saveRate() writes it, after each cell has passed the range check, and then accepts
 * the dialog. The cells stay free text until then, so code that needs a number parses it through
 * wholeNumber().
 */
#include "admin/framework/rate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <cmath>

#include "common/clientprompter.h"

namespace {

// Holds the frequency as an int for sorting. The display text would sort as text, with "1000"
// before "200".
constexpr int kRateSortRole = Qt::UserRole + 1;

// The whole number of a cell's text; 0 (and *ok false) for anything else.
long long wholeNumber(const QString& text, bool* ok = nullptr)
{
    // Blanks around the number are accepted; an empty cell, a fraction or a number too long for 64
    // bits gives 0 with *ok false.
    bool good = false;
    const long long v = text.trimmed().toLongLong(&good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

// Halves go up: the largest whole number not above x + 0.5.
long long roundHalfUp(double x)
{
    // 2.5 gives 3 and -2.5 gives -2; a plain cast would cut towards zero instead.
    return static_cast<long long>(std::floor(x + 0.5));
}

} // namespace

// The icons sit in the framework's own resources, which a static library must register itself.
static void initFrameworkResources()
{
    // Q_INIT_RESOURCE declares an outside function, so it must be used outside any namespace; that
    // is why this helper is not in the anonymous one above.
    Q_INIT_RESOURCE(admin_framework);
}

Rate::Rate(QDialog* parent) : QDialog(parent)
{
    // Comes before buildForm(), whose buttons take icons from ":/icons/".
    initFrameworkResources();
    buildForm();
    model = new QStandardItemModel(0, 2, this);
    model->setHeaderData(0, Qt::Horizontal, QObject::tr("Frequency, Hz"), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, QObject::tr("Capacity, L"), Qt::EditRole);
    ui.tvTable->setModel(model);
    ui.tvTable->setColumnWidth(0, 100);
    ui.tvTable->setColumnWidth(1, 70);
    connect(ui.pbOpenFile, &QPushButton::clicked, this, &Rate::openFile);
    connect(ui.pbOk, &QPushButton::clicked, this, &Rate::saveRate);
    connect(ui.pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui.pbAdd, &QPushButton::clicked, this, &Rate::addRec);
    connect(ui.pbAddAppro, &QPushButton::clicked, this, &Rate::addRecAppro);
    connect(ui.pbDel, &QPushButton::clicked, this, &Rate::delRec);
}

// The form's texts are translated in the context of the form, "Dialog".
static QString formText(const char* text)
{
    return QCoreApplication::translate("Dialog", text);
}

void Rate::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Dialog"));
    resize(338, 502);
    setWindowTitle(formText("Fuel calibration"));
    auto button = [](QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                     const QString& icon) {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setText(text);
        b->setIcon(QIcon(icon));
        return b;
    };
    ui.pbOpenFile = button(this, "pbOpenFile", QRect(10, 10, 321, 31), formText("Load from file"),
                           QStringLiteral(":/icons/filenew.png"));
    ui.pbOk = button(this, "pbOk", QRect(10, 450, 151, 41), formText("Ok"), QStringLiteral(":/icons/ok.png"));
    ui.pbCancel = button(this, "pbCancel", QRect(180, 450, 151, 41), formText("Cancel"), QStringLiteral(":/icons/exit.png"));
    ui.groupBox = new QGroupBox(this);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    ui.groupBox->setGeometry(QRect(9, 39, 321, 411));
    ui.tvTable = new QTreeView(ui.groupBox);
    ui.tvTable->setObjectName(QStringLiteral("tvTable"));
    ui.tvTable->setGeometry(QRect(10, 10, 301, 341));
    ui.pbAddAppro = button(ui.groupBox, "pbAddAppro", QRect(20, 350, 281, 25),
                           formText("Добавить с аппроксимацией"), QStringLiteral("../Morvane/icons/add.png"));
    ui.pbAdd = button(ui.groupBox, "pbAdd", QRect(20, 380, 131, 25), formText("Добавить"),
                      QStringLiteral("../Morvane/icons/add.png"));
    ui.pbDel = button(ui.groupBox, "pbDel", QRect(174, 380, 131, 25), formText("Удалить"), QStringLiteral(":/icons/remove.png"));
}

QList<QPair<quint16, quint16>> Rate::decode(const QByteArray& bytes)
{
    QList<QPair<quint16, quint16>> entries;
    // 10 bytes give 2 entries and leave 2 bytes unread. 1024 bytes would be 256 entries, which
    // wraps to 0: saveRate() therefore refuses more than kMaxEntries rows.
    const int n = (bytes.size() / 4) % 256;
    // Read as unsigned, since a signed char from 0x80 up would be negative and spoil the value put
    // together below.
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    for (int i = 0; i < n; ++i) {
        const uchar* e = b + 4 * i;
        // The bytes 2C 01 make 0x2C + 256 * 0x01 = 300.
        entries.append(qMakePair(quint16(e[0] | (e[1] << 8)), quint16(e[2] | (e[3] << 8))));
    }
    return entries;
}

bool Rate::readCalibrationFile(const QByteArray& bytes, QList<QPair<qint32, qint32>>* pairs)
{
    // The stream is big-endian by default, unlike the low-byte-first entries of `rate`. A file
    // with 2 pairs is exactly 4 + 2 * 8 = 20 bytes; one with a zero count and nothing after it is
    // valid and gives no pairs.
    QDataStream in(bytes);
    quint32 n = 0;
    in >> n;
    // Each pair takes 8 bytes: a count the file cannot hold is damage, not a reason to allocate.
    if (in.status() != QDataStream::Ok || quint64(n) * 8 != quint64(bytes.size() - 4))
        return false;
    QList<QPair<qint32, qint32>> read;
    // The size check above has bounded n by the real length of the file, so the cast and the
    // allocation stay in proportion to it.
    read.reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        qint32 key = 0;
        qint32 value = 0;
        in >> key >> value;
        read.append(qMakePair(key, value));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    *pairs = read;
    return true;
}

void Rate::appendRow(const QString& frequency, const QString& volume)
{
    model->appendRow({new QStandardItem(frequency), new QStandardItem(volume)});
}

void Rate::refresh()
{
    // Rows are added without clearing, so calling this twice shows the entries twice.
    const QList<QPair<quint16, quint16>> entries = decode(rate);
    for (const auto& e : entries)
        appendRow(QString::number(e.first), QString::number(e.second));
}

void Rate::addRec()
{
    appendRow(QStringLiteral("0"), QStringLiteral("0"));
}

void Rate::delRec()
{
    const QModelIndex current = ui.tvTable->currentIndex();
    if (current.isValid())
        model->removeRow(current.row());
}

void Rate::addRecAppro()
{
    // Extends the table by one row from its last two, in the order shown. After (100, 20) and
    // (160, 40) the new volume is 40 + 5% = 42 and the new frequency is 160 + 60 / 1.5 = 200. With
    // fewer than two rows there is no step to extend, and nothing happens.
    const int n = model->rowCount();
    if (n < 2)
        return;
    // A cell that is no whole number counts as 0 here; it is reported only on "Ok".
    const double c = wholeNumber(model->item(n - 1, 1)->text());
    const double f1 = wholeNumber(model->item(n - 1, 0)->text());
    const double f0 = wholeNumber(model->item(n - 2, 0)->text());
    const long long volume = roundHalfUp(c + c * 0.05);
    const long long frequency = roundHalfUp(f1 + (f1 - f0) / 1.5);
    // Six significant digits print any value up to 65535 in full, so an acceptable result is never
    // rounded or put in exponent form.
    appendRow(QString::number(double(frequency), 'g', 6), QString::number(double(volume), 'g', 6));
}

int Rate::firstBadRow(int* column) const
{
    // Goes row by row, left cell first, so the first fault in reading order is named. Needs an
    // item in both cells of each row, which appendRow() provides. *column is written only when a
    // row is returned.
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            bool ok = false;
            const long long v = wholeNumber(model->item(r, c)->text(), &ok);
            if (!ok || v < 0 || v > 65535) {
                *column = c;
                return r + 1;
            }
        }
    }
    return 0;
}

void Rate::saveRate()
{
    // Both checks come before rate.clear(), so a refused table leaves `rate` as it was and the
    // dialog open.
    if (model->rowCount() > kMaxEntries) {
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("The table holds %1 rows; a calibration keeps at most %2.")
                                              .arg(model->rowCount())
                                              .arg(kMaxEntries));
        return;
    }
    int column = 0;
    if (const int row = firstBadRow(&column)) {
        const QString what = column == 0 ? QObject::tr("Frequency, Hz") : QObject::tr("Capacity, L");
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("Row %1, \"%2\": enter a whole number from 0 to 65535.").arg(row).arg(what));
        return;
    }
    // From here on nothing can fail. An empty table passes the checks too and stores an empty
    // `rate`.
    rate.clear();
    // The sort keys are set afresh at each save because the cell texts may have been edited since
    // the last one.
    for (int r = 0; r < model->rowCount(); ++r)
        model->item(r, 0)->setData(int(wholeNumber(model->item(r, 0)->text())), kRateSortRole);
    model->setSortRole(kRateSortRole);
    model->sort(0, Qt::AscendingOrder);
    // Reads the rows again after the sort, so the entries leave in ascending frequency. The casts
    // lose nothing, as firstBadRow() has limited the values to 16 bits.
    for (int r = 0; r < model->rowCount(); ++r) {
        const auto f = quint16(wholeNumber(model->item(r, 0)->text()));
        const auto v = quint16(wholeNumber(model->item(r, 1)->text()));
        // Low byte first, the order decode() expects: 300 is written as 2C 01.
        rate.append(char(f & 0xff)).append(char(f >> 8)).append(char(v & 0xff)).append(char(v >> 8));
    }
    accept();
}

void Rate::openFile()
{
    const QString path = ClientPrompter::active()->getOpenFileName(
        this, QStringLiteral("Select files to open"), QDir::currentPath(), QStringLiteral("Data files (*.hash1 *.hash2)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QPair<qint32, qint32>> pairs;
    if (!readCalibrationFile(file.readAll(), &pairs)) {
        ClientPrompter::active()->warning(this, windowTitle(),
                                          tr("The file %1 is damaged or incomplete; the table is left as it was.")
                                              .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // Done only once the whole file has been read. removeRows() keeps the columns and their
    // headers, which clear() would drop.
    model->removeRows(0, model->rowCount());
    // Values are shown as stored, in file order and with their full 32-bit range; saveRate()
    // checks and sorts them later.
    for (const auto& p : qAsConst(pairs))
        appendRow(QString::number(p.first), QString::number(p.second));
}
