#include "common/clientprompter.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
ClientPrompter* installed = nullptr;
} // namespace

bool ClientPrompter::question(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ClientPrompter::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void ClientPrompter::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString ClientPrompter::getText(QWidget* parent, const QString& title, const QString& label,
                                const QString& current, bool* ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, current, ok);
}

int ClientPrompter::exec(QDialog* dialog)
{
    return dialog ? dialog->exec() : QDialog::Rejected;
}

ClientPrompter* ClientPrompter::active()
{
    static ClientPrompter dialogs;
    return installed ? installed : &dialogs;
}

void ClientPrompter::setActive(ClientPrompter* prompter)
{
    installed = prompter;
}
