#include "renewal/renewaldialogs.h"

#include "renewal/renewal.h"

#include <QMessageBox>

namespace {

class MessageBoxPrompter : public RenewalPrompter
{
public:
    Answer question(const QString& title, const QString& text) override
    {
        const QMessageBox::StandardButton b = QMessageBox::question(
            nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (b == QMessageBox::Yes)
            return Yes;
        if (b == QMessageBox::No)
            return No;
        return Other;
    }
    void warning(const QString& title, const QString& text) override
    {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    }
    void information(const QString& text) override
    {
        QMessageBox box;
        box.setText(text);
        box.exec();
    }
};

}  // namespace

void installRenewalDialogs()
{
    static MessageBoxPrompter prompter;
    Renewal::setDefaultPrompter(&prompter);
}
