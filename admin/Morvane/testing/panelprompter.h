#pragma once

// PanelPrompter: the admin panel's modal questions answered by a test: the host dialog, the login
// dialog (filled with the login and password given), and every other dialog handed to a hook.
// Boxes are recorded as "title|text". Install it with ClientPrompter::setActive.

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include <functional>

#include "common/clientprompter.h"
#include "common/dialogs.h"

class PanelPrompter : public ClientPrompter
{
public:
    QString host;            // the answer to "Input Host"
    bool hostAccepted = true;
    QString login;
    QString password;
    bool loginAccepted = true;
    int hostAsked = 0;
    int loginAsked = 0;
    QStringList boxes;       // information, warning, critical and message boxes: "title|text"
    // Runs while the login dialog is "open", before it is answered.
    std::function<void()> onLogin;
    // Any other dialog; its result (Rejected when unset).
    std::function<int(QDialog*)> onDialog;
    bool yes = false; // the answer to every Yes/No question

    QString getText(QWidget*, const QString&, const QString&, const QString&, bool* ok) override
    {
        ++hostAsked;
        *ok = hostAccepted;
        return hostAccepted ? host : QString();
    }
    int exec(QDialog* dialog) override
    {
        if (auto* login = qobject_cast<fdPassword*>(dialog)) {
            ++loginAsked;
            if (onLogin)
                onLogin();
            if (!loginAccepted)
                return QDialog::Rejected;
            login->lineEditLogin->setText(this->login);
            login->lineEditPassword->setText(password);
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }
    void information(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + QLatin1Char('|') + text;
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + QLatin1Char('|') + text;
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + QLatin1Char('|') + text;
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        boxes << title + QLatin1Char('|') + text;
        return yes;
    }
};
