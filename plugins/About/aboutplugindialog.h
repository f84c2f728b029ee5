#pragma once

// The version window of About: a fixed 340 x 240 window holding one rich-text browser over its
// whole area.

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
