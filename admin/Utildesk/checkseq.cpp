/*
 * Sends the sequence-check request and keeps in asked how many answers are still expected. An
 * answer is taken only while that count is above zero, and taking one lowers it. The view is
 * emptied first and then filled line by line from the stream, so a report replaces the one before
 * it.
 */
#include "admin/Utildesk/checkseq.h"

#include "admin/interfaces/adminkernelinterface.h"

#include <QDataStream>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

CheckSeq::CheckSeq(AdminPluginInterface* p, AdminKernelInterface* k, QWidget* parent)
    : QDockWidget(parent), plugin(p), kernel(k)
{
    view = new QTextEdit;
    view->setReadOnly(true);
    QFont font = view->font();
    font.setFamily(QStringLiteral("Fixed [Misc]"));
    view->setFont(font);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(view);
    setWidget(content);
}

void CheckSeq::setServerName(const QByteArray& name)
{
    serverName = name;
    setWindowTitle(tr("%1: Sequences in the database").arg(QString::fromLatin1(name)));
}

void CheckSeq::start()
{
    if (!plugin || !kernel)
        return;
    // Counted before the send, so an answer delivered from inside SetCommand() would already be
    // expected.
    ++asked;
    kernel->SetCommand(serverName, QByteArrayLiteral("Start_Check_Seq"), QByteArray(), plugin);
}

bool CheckSeq::workingAnswer(QByteArray&, QByteArray& command, QDataStream& in)
{
    // After two starts, two answers are taken; a third finds asked at 0 and leaves the view
    // untouched.
    if (command != "Start_Check_Seq" || asked <= 0)
        return false;
    --asked;
    view->clear();
    // Lines up to the end of the payload; a line cut short ends the report.
    while (!in.atEnd()) {
        QByteArray line;
        in >> line;
        if (in.status() != QDataStream::Ok)
            break;
        output(line);
    }
    return true;
}

void CheckSeq::output(QByteArray& line)
{
    view->append(QString::fromUtf8(line));
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::Start);
    view->setTextCursor(cursor);
}
