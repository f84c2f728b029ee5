#pragma once

// The line an admin editor shows above its tool bars while its server is not running (the
// supervisor reported a request of it not delivered): the lists below stay as last read and may
// be stale. Hidden again by the server's next answer. Each plug-in's translation carries the
// context "ServerDownLine".

#include <QCoreApplication>
#include <QLabel>

// Its text's height at its width, never a share of the editor's: the lists below take what is left.
class ServerDownLine : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        if (width() > 0)
            hint.setHeight(heightForWidth(width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (height() != heightForWidth(width()))
            updateGeometry();
    }
};

inline QLabel* newServerDownLine(QWidget* parent)
{
    auto* line = new ServerDownLine(parent);
    line->setObjectName(QStringLiteral("serverDown"));
    line->setWordWrap(true);
    line->setMargin(4);
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->setStyleSheet(QStringLiteral("QLabel { background-color: #fff3c0; color: #603000; }"));
    line->hide();
    return line;
}

inline void showServerDown(QLabel* line, const QByteArray& server)
{
    line->setText(QCoreApplication::translate("ServerDownLine",
                                              "The server %1 is not running: what is shown may be out of date.")
                      .arg(QString::fromUtf8(server)));
    line->show();
}
