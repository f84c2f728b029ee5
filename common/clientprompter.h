#pragma once

// The one place where the client plug-ins ask the operator something modally. Plug-ins never
// open a modal box themselves: they call ClientPrompter::active(), whose default shows the real
// dialogs. A headless caller (tests, benchmarks) installs its own answers with setActive; the
// object lives in libTessil, so one install serves every plug-in of the process.

#include <QColor>
#include <QFont>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QObject;
class QWidget;

class ClientPrompter
{
public:
    virtual ~ClientPrompter() = default;

    // Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // One line of text; *ok false when cancelled (the text is then empty).
    virtual QString getText(QWidget* parent, const QString& title, const QString& label,
                            const QString& current, bool* ok);
    // Runs a dialog the caller built; its result code (QDialog::Accepted or Rejected).
    virtual int exec(QDialog* dialog);
    // Yes/No/Cancel question, no default button; the QMessageBox::StandardButton chosen.
    virtual int questionYesNoCancel(QWidget* parent, const QString& title, const QString& text);
    // The same question without holding the caller or the window under it: the box stays open
    // beside the live view and `answered` gets the button once one is chosen (Cancel when the box
    // is closed), unless `context` is gone by then. A headless prompter answers through
    // questionYesNoCancel on a later turn of the event loop.
    virtual void askYesNoCancel(QWidget* parent, const QString& title, const QString& text, QObject* context,
                                const std::function<void(int)>& answered);
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // A question with the given QMessageBox::StandardButtons; the button chosen.
    virtual int questionButtons(QWidget* parent, const QString& title, const QString& text, int buttons,
                                int defaultButton);
    // A colour (alpha shown); an invalid colour when cancelled.
    virtual QColor getColor(const QColor& initial, QWidget* parent, const QString& title);
    // One existing file (non-native dialog); empty when cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter);
    // Several existing files (non-native dialog), in the order chosen; empty when cancelled.
    virtual QStringList getOpenFileNames(QWidget* parent, const QString& title, const QString& dir,
                                         const QString& filter);
    // A file to write (the dialog's default options); empty when cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter);
    // A font, starting from initial; *ok false when cancelled.
    virtual QFont getFont(bool* ok, const QFont& initial, QWidget* parent);
    // An existing folder (folders only); empty when cancelled.
    virtual QString getExistingDirectory(QWidget* parent, const QString& title, const QString& dir);

    // The prompter in use: the one installed, else the built-in dialogs.
    static ClientPrompter* active();
    // Not owned; null restores the dialogs.
    static void setActive(ClientPrompter* prompter);
};

// The client's application directory as the plug-ins see it: `given` when not empty, else the
// folder named by TESSIL_CLIENT_DIR (a test host serving a folder of its own), else the program's.
inline QString clientApplicationDir(const QString& given = QString())
{
    if (!given.isEmpty())
        return given;
    const QString env = qEnvironmentVariable("TESSIL_CLIENT_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}
