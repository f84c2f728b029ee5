// What the information, documents and inspector views of the find plug-in own: the objects their
// rows stand for (alive while a row can be double-clicked, and the one the links window chose as
// long as it stays chosen), the windows and the field table they made, and the opener of linked
// documents. One per plug-in object, its child; found with FindViews::of.

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include "mapstore/msem.h"
#include "plugins/Find/documentopener.h"

class GraphLinksDialog;
class QTextCodec;
class Info_widget;

class FindViews : public QObject
{
    Q_OBJECT
public:
    explicit FindViews(QObject* find);
    ~FindViews() override;

    // The views of the plug-in object, made on first use.
    static FindViews* of(QObject* find);
    // Texts of the map store are Windows-1251.
    static QTextCodec* codec();

    // Keeps an object a row stands for and answers it.
    MSemObject* keep(MSemObject* object);
    // The rows were cleared: their objects go, except `chosen` (the links window's choice).
    void renew(const MSemObject* chosen);
    int keptCount() const { return int(kept.size()); }

    // Windows and widgets made by the views, freed with them (unless already gone).
    void own(QWidget* widget);
    // The documents windows of the last information fill, closed at the next one.
    QList<QPointer<GraphLinksDialog>> documentWindows;
    void closeDocumentWindows();

    DocumentOpener opener;

private:
    std::vector<std::unique_ptr<MSemObject>> kept;
    QList<QPointer<QWidget>> owned;
};
