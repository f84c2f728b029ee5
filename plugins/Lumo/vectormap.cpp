#include "plugins/Lumo/vectormap.h"

#include "plugins/Lumo/mapview.h"

namespace NSMap {

MAPControl::MAPControl() = default;
MAPControl::~MAPControl() = default;

void MAPControl::openDatabase(TMapControl* view)
{
    Q_UNUSED(view);
}

void MAPControl::setDirectory(const QString& path, TMapControl* view)
{
    Q_UNUSED(view);
    directory = path;
}

void MAPControl::reload(TMapControl* view)
{
    Q_UNUSED(view);
}

void MAPControl::draw(TMapControl* view, QPainter& painter, const TPoint& centre, qint64 Rd, bool partial,
                      const QRect& a, const QRect& b, FunObjParam& param)
{
    Q_UNUSED(view);
    Q_UNUSED(painter);
    Q_UNUSED(centre);
    Q_UNUSED(Rd);
    Q_UNUSED(partial);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(param);
}

void MAPControl::hitTest(TMapControl* view, QPainter& painter, const QPoint& pixel, QList<qint64>* ids)
{
    Q_UNUSED(view);
    Q_UNUSED(painter);
    Q_UNUSED(pixel);
    Q_UNUSED(ids);
}

} // namespace NSMap
