#pragma once

// The version window of About: one rich-text browser over its whole area, 340 x 240 at least and
// as wide as its table once the text is set, so no version string is broken across lines.

#include <QDialog>

class QTextBrowser;

class AboutPluginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutPluginDialog(QWidget* parent = nullptr);

    void SetText(const QString& html);
    QTextBrowser* browser() const { return textBrowser; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QTextBrowser* textBrowser;
};
