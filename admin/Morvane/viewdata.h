#pragma once

// ViewData: a bottom dock of the panel that shows the live traffic of one server: the "InData"
// reports of its input (kind "InData") or the bus frames it receives while its arrow is watched
// (kind "ArrowData"), each entry as a time stamp, a title and a hexadecimal dump, optionally
// filtered and appended to a file. Text is always plain: device bytes never become markup.
//
// The view is a read-only QPlainTextEdit: plain text by construction, and its line layout keeps
// a fast stream shown (a rich text view managed a fifth of the rate). Entries are shown in
// batches: each one is filtered and formatted on arrival, and the view gets one insert and the
// file one write per event-loop pass (a zero timer), so a fast stream does not stall the panel.
// The line feeds of the view are counted as entries are added, for "Autoclear".

#include "common/records.h"

#include <QByteArray>
#include <QColor>
#include <QDockWidget>
#include <QString>
#include <QTimer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;

class ViewData : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int AutoclearLines = 4000;

    explicit ViewData(QWidget* parent = nullptr);

    quint16 pluginId() const { return id; }
    void setPluginId(quint16 value) { id = value; }
    // "InData" or "ArrowData".
    QString kind() const { return viewKind; }
    void setKind(const QString& value) { viewKind = value; }

    // One entry: the title (UTF-8 up to its first NUL) and a dump of the data. The colour is
    // not used: entries are black.
    void InputData(const QByteArray& title, const QByteArray& data, const QColor& colour = QColor());
    // One watched bus frame: type "0" (record) and "1" (information) are decoded, others dumped.
    void ArrowData(const QByteArray& type, const QByteArray& payload, const QColor& colour = QColor());

    // The readable lines of one record, appended to text.
    static void setOperativeData(const MobData* record, QString& text);
    // Lines of 16 bytes: hexadecimal part padded to 48 characters, a tab, the characters, CR LF.
    static QString dumpText(const QByteArray& data);
    // The bytes the hexadecimal digits of a filter text stand for, paired from the end.
    static QByteArray filterHexForm(const QByteArray& filterText);

    // Shows and writes the entries waiting for the next event-loop pass now.
    void flush();
    // The view's text, for the panel's tests.
    QString viewText() const;
    // Entries taken (not dropped by the filter) since the viewer opened.
    int entriesShown() const { return shown; }

signals:
    // Emitted from the close event, before the dock goes: the panel switches the server off.
    void closing(ViewData* viewer);

public slots:
    void clear();
    void selectFile();
    void selectFont();
    void writeToFileSettingChanged();
    void filterChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool passesFilter(const QByteArray& title, const QByteArray& data) const;

    quint16 id = 0;
    QString viewKind;

    QPlainTextEdit* view;
    QCheckBox* scrolling;
    QCheckBox* autoclear;
    QCheckBox* filterSwitch;
    QLineEdit* filterField;
    QCheckBox* fileSwitch;
    QLineEdit* pathField;
    QPushButton* pathButton;

    // Entries formatted but not shown or written yet.
    QString pendingView;
    QByteArray pendingFile;
    QString pendingPath;
    // Line feeds in the view plus those waiting in pendingView.
    int lineFeeds = 0;
    int shown = 0;
    bool viewEmpty = true;
    QTimer flushTimer;
};
