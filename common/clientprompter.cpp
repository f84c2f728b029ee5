/*
 * Answers the plug-ins' questions with Qt's stock dialogs, each behind a virtual method that a
 * substitute can override. Calls reach the object that active() picks: the installed one, else a
 * built-in instance. The modal methods hold their caller in a nested event loop until the operator
 * answers, whereas askYesNoCancel returns at once and reports through a callback.
 */
#include "common/clientprompter.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// Null means the built-in dialogs. The pointer is not owned, so an installed object must be
// replaced or reset here before it is destroyed.
ClientPrompter* installed = nullptr;

ClientPrompter* dialogs()
{
    // One instance for the life of the process; askYesNoCancel compares addresses with it to tell
    // the built-in prompter from a substitute.
    static ClientPrompter builtIn;
    return &builtIn;
}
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
    // A null dialog counts as cancelled. The dialog stays the caller's to delete.
    return dialog ? dialog->exec() : QDialog::Rejected;
}

int ClientPrompter::questionYesNoCancel(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::NoButton);
}

void ClientPrompter::askYesNoCancel(QWidget* parent, const QString& title, const QString& text, QObject* context,
                                    const std::function<void(int)>& answered)
{
    // A substitute that does not override this method lands here, so no real box opens while it is
    // installed.
    if (this != dialogs()) {
        // The prompter in use then answers: the one installed now may be gone by that time.
        QPointer<QWidget> guard(parent);
        // The parent or the context may be deleted before the timer fires; these pointers then
        // read null instead of dangling.
        QPointer<QObject> alive(context);
        // Even a zero delay lets this call return first, so the callback never runs inside it.
        // With context as receiver, its deletion drops the pending answer.
        QTimer::singleShot(0, context, [guard, alive, title, text, answered] {
            ClientPrompter* now = active();
            // If the substitute was removed meanwhile, the built-in object opens the box directly,
            // since the test above is then false and nothing is postponed twice.
            if (now == dialogs())
                now->askYesNoCancel(guard.data(), title, text, alive.data(), answered);
            else
                answered(now->questionYesNoCancel(guard.data(), title, text));
        });
        return;
    }
    // On the heap because the box outlives this call; closing it deletes it.
    auto* box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Deletion on close waits for the event loop, so the box can still be read here.
    QObject::connect(box, &QDialog::finished, context, [box, answered] {
        const QMessageBox::StandardButton chosen = box->standardButton(box->clickedButton());
        // Without a clicked button, as when code closes the box, the lookup gives NoButton, which
        // is passed on as Cancel.
        answered(chosen == QMessageBox::NoButton ? int(QMessageBox::Cancel) : int(chosen));
    });
    box->show();
}

void ClientPrompter::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

int ClientPrompter::questionButtons(QWidget* parent, const QString& title, const QString& text, int buttons,
                                    int defaultButton)
{
    // Both ints must hold StandardButton values, such as Yes | No with No as the default.
    return QMessageBox::question(parent, title, text, QMessageBox::StandardButtons(buttons),
                                 QMessageBox::StandardButton(defaultButton));
}

QColor ClientPrompter::getColor(const QColor& initial, QWidget* parent, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title, QColorDialog::ShowAlphaChannel);
}

QString ClientPrompter::getOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                        const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QStringList ClientPrompter::getOpenFileNames(QWidget* parent, const QString& title, const QString& dir,
                                             const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString ClientPrompter::getSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                        const QString& filter)
{
    // With default options the dialog itself asks before an existing file is accepted; nothing is
    // created here.
    return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

QFont ClientPrompter::getFont(bool* ok, const QFont& initial, QWidget* parent)
{
    // On cancel Qt hands back initial, so only ok tells the two cases apart.
    return QFontDialog::getFont(ok, initial, parent);
}

QString ClientPrompter::getExistingDirectory(QWidget* parent, const QString& title, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, title, dir, QFileDialog::ShowDirsOnly);
}

ClientPrompter* ClientPrompter::active()
{
    // Looked up at each call, so a change of prompter takes effect at the next question.
    return installed ? installed : dialogs();
}

void ClientPrompter::setActive(ClientPrompter* prompter)
{
    installed = prompter;
}
