#include "admin/Morvane/viewlogs.h"

#include "admin/Morvane/viewstyle.h"

#include <QCalendarWidget>
#include <QDataStream>
#include <QIcon>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

ViewLogs::ViewLogs(const QString& name, QWidget* parent) : QDockWidget(parent), day(QDate::currentDate())
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* bar = new QToolBar(box);
    bar->setStyleSheet(MorvaneStyle::toolBarStyleSheet());
    auto* pick = new QPushButton(QIcon(QStringLiteral(":/icons/calendar1.png")), tr("Select date"), bar);
    pick->setObjectName(QStringLiteral("selectDate"));
    bar->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, &ViewLogs::onStartCalendar);
    view = new QTextEdit(box);
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    QFont fixed = view->font();
    fixed.setFamily(MorvaneStyle::fixedFontFamily());
    view->setFont(fixed);
    layout->addWidget(bar);
    layout->addWidget(view);
    setWidget(box);
    connect(&calendar, &QDialog::finished, this, &ViewLogs::onFinishedCalendar);
}

void ViewLogs::query(const QDate& date)
{
    day = date;
    setWindowTitle(objectName() + tr(" : Log, ") + date.toString(QStringLiteral("dd.MM.yyyy")));
    view->clear();
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << date;
    }
    emit sendCommand(QByteArrayLiteral("Read_Plugin_Logs"), objectName().toUtf8(), data);
}

void ViewLogs::output(const QByteArray& text)
{
    // Plain text: a log holds device and user text, never markup for the panel to render.
    view->setPlainText(QString::fromUtf8(text.constData(), text.size()));
    view->moveCursor(QTextCursor::Start);
    view->ensureCursorVisible();
}

QString ViewLogs::viewText() const
{
    return view->toPlainText();
}

void ViewLogs::onStartCalendar()
{
    calendar.showWithDate(day);
}

void ViewLogs::onFinishedCalendar(int result)
{
    if (result == QDialog::Accepted)
        query(calendar.calendarWidget->selectedDate());
}
