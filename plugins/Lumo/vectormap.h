#pragma once

// NSMap::MAPControl: the vector map of a view (layer catalogue, loaded pages, pictures), read from
// a map directory or the map database and drawn under the dynamic model.

#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

#include "common/dinamicmapmodel.h"
#include "plugins/Lumo/transform.h"

namespace NSMap {

class TMapControl;

class MAPControl
{
public:
    MAPControl();
    ~MAPControl();
    MAPControl(const MAPControl&) = delete;
    MAPControl& operator=(const MAPControl&) = delete;

    // Page bytes this container holds (they count in the plug-in's shared counter).
    int loadedPageBytes() const { return pageBytes; }

    void openDatabase(TMapControl* view);
    void setDirectory(const QString& path, TMapControl* view);
    void reload(TMapControl* view);
    void draw(TMapControl* view, QPainter& painter, const TPoint& centre, qint64 Rd, bool partial, const QRect& a,
              const QRect& b, FunObjParam& param);
    void hitTest(TMapControl* view, QPainter& painter, const QPoint& pixel, QList<qint64>* ids);

    QString directory;

private:
    int pageBytes = 0;
};

} // namespace NSMap
