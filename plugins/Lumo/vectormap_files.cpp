// MAPControl: the map from a folder of files: the layers' properties, their sign files and the
// pages of the index.

#include "plugins/Lumo/vectormap.h"
#include "plugins/Lumo/vectormap_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QtEndian>
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <climits>
#include <cmath>

#include "common/blockgraph.h"
#include "common/clientprompter.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"

namespace NSMap {

namespace {

// Reads exactly n bytes at offset; empty when the file is shorter (nothing allocated beyond it).
QByteArray readAt(QFile& f, qint64 offset, qint64 n)
{
    if (offset < 0 || n < 0 || offset + n > f.size() || !f.seek(offset))
        return QByteArray();
    QByteArray b = f.read(n);
    return b.size() == n ? b : QByteArray();
}


} // namespace

bool readSignFile(const QString& dir, const QByteArray& name, int* type, QVector<qint32>* outline)
{
    // A sign name names one file of the sign folder, nothing else.
    if (name.isEmpty() || name.size() > 256 || name.contains('/') || name.contains('\\') || name.contains('\0')
        || name == "." || name == "..")
        return false;
    QFile f(QDir(QFileInfo(dir).absoluteFilePath()).filePath(QStringLiteral("Sign/") + decode1251(name)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(15);
    if (head.size() < 15)
        return false;
    *type = quint8(head[13]);
    const int k = qint8(head[14]);
    outline->clear();
    if (k < 1)
        return true;
    const QByteArray pts = f.read(qint64(k) * 8);
    if (pts.size() < k * 8)
        return true;
    outline->resize(4 + 2 * k);
    for (int i = 0; i < k; ++i) {
        const qint32 x = qFromBigEndian<qint32>(pts.constData() + 8 * i);
        const qint32 y = qFromBigEndian<qint32>(pts.constData() + 8 * i + 4);
        (*outline)[4 + 2 * i] = x;
        (*outline)[5 + 2 * i] = y;
        if (i == 0) {
            (*outline)[0] = (*outline)[1] = x;
            (*outline)[2] = (*outline)[3] = y;
        } else {
            (*outline)[0] = qMin((*outline)[0], x);
            (*outline)[1] = qMax((*outline)[1], x);
            (*outline)[2] = qMin((*outline)[2], y);
            (*outline)[3] = qMax((*outline)[3], y);
        }
    }
    return true;
}

bool MAPControl::LoadProp(TMapControl* view)
{
    const QMap<int, bool> visibility = readLayerVisibility();
    QFile f(QDir(view->pathToMap).filePath(QStringLiteral("Layers.vsp")));
    if (!f.open(QIODevice::ReadOnly)) {
        catalogueMissing = true;
        qWarning("Lumo: map not loaded: %s has no Layers.vsp", qPrintable(view->pathToMap));
        return false;
    }
    QVector<mapcodec::LayerFileEntry> entries;
    mapcodec::readLayersFile(f.readAll(), &entries);
    for (const mapcodec::LayerFileEntry& e : qAsConst(entries)) {
        if (layerProps.isEmpty()) {
            auto* a = new LayerProperties;
            a->Number = -1;
            a->Type = 4;
            a->Width = 4;
            a->Pen_Color = 7;
            auto* b = new LayerProperties;
            b->Number = -2;
            b->Type = 2;
            b->Width = 4;
            b->Pen_Color = 7;
            b->Brush_Color = 7;
            layerProps << a << b;
        }
        auto* p = new LayerProperties;
        p->Number = e.number;
        p->Type = e.number == 1922 ? 12 : e.type;
        const mapcodec::LayerAttributes at = mapcodec::decodeLayerAttributes(e.attributes);
        p->Pen_Color = tableColour(at.penColor, false) & 0x00ffffffu;
        p->Brush_Color = tableColour(at.brushColor, true);
        p->Transparent = at.transparent;
        p->Width = at.width;
        p->Max_Size = at.maxSize;
        if (at.extended) {
            p->Brush_Type = qint8(at.brushType);
            p->Min_Size = at.minSize;
            p->Min_Scale = at.minScale;
            p->Max_Scale = at.maxScale;
            p->spareFlag = at.carried;
            p->Kind = quint8(at.kind);
        }
        switch (view->layersLevel) {
        case 0: p->Visible = at.visible; break;
        case 1: p->Visible = visibility.value(e.number, false); break;
        default: p->Visible = false; break;
        }
        if (!e.signName.isEmpty() && (p->Type == 3 || p->Type == 6 || p->Type == 7)) {
            int type = 0;
            QVector<qint32> outline;
            if (readSignFile(view->pathToMap, e.signName, &type, &outline)) {
                p->Type = (type == 6 || type == 3) ? type : 7;
                if (!outline.isEmpty()) {
                    p->signOutline = outline;
                    p->signCount = (outline.size() - 4) / 2;
                }
            }
        }
        layerProps << p;
    }
    return true;
}

void MAPControl::LoadMap(TMapControl* view)
{
    if (layerProps.isEmpty() && !catalogueMissing)
        LoadProp(view);
    const int L = view->scaleLevel;
    locator.west = view->frameWest;
    locator.south = 900000000 - view->frameSouthColat;
    locator.east = view->frameEast;
    locator.north = 900000000 - view->frameNorthColat;
    locator.lowestLevel = L;
    locator.WhatFiles();
    const QDir dir(view->pathToMap);
    QFile index(dir.filePath(mapcodec::pageIndexFileName(L)));
    if (!index.open(QIODevice::ReadOnly))
        return;
    for (int i = 0; i < locator.cellCount(); ++i) {
        const int row = int(locator.cells[3 * i]), column = int(locator.cells[3 * i + 1]),
                  level = int(locator.cells[3 * i + 2]);
        if (isLoaded(level, column, row, L))
            continue;
        unsigned int offset = 0;
        if (!locator.WhatIndexOffset(quint16(column), quint16(row), level, &offset))
            continue;
        const QByteArray entry = readAt(index, offset, mapcodec::kIndexEntrySize);
        if (entry.isEmpty())
            return; // a short index ends the load with the pages read so far
        quint16 fileNumber = 0;
        qint32 pageOffset = 0;
        if (!mapcodec::decodeIndexEntry(entry.constData(), entry.size(), &fileNumber, &pageOffset) || fileNumber < 1)
            continue;
        QFile cat(dir.filePath(mapcodec::catFileName(L, fileNumber)));
        QFile pnt(dir.filePath(mapcodec::pntFileName(L, fileNumber)));
        if (!cat.open(QIODevice::ReadOnly) || !pnt.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = readAt(cat, pageOffset, mapcodec::kPageHeaderSize);
        mapcodec::PageFileHeader h;
        if (head.isEmpty() || !mapcodec::decodePageHeader(head.constData(), head.size(), &h))
            return;
        if (h.level != level || h.column != column || h.row != row)
            continue;
        // Lengths are checked against the files before anything is allocated.
        const QByteArray records = readAt(cat, qint64(pageOffset) + mapcodec::kPageHeaderSize, h.catLength);
        const QByteArray points = readAt(pnt, h.pntOffset, h.pntLength);
        if ((h.catLength > 0 && records.isEmpty()) || (h.pntLength > 0 && points.isEmpty())) {
            qWarning("Lumo: page %d/%d/%d of %s is cut short", level, column, row, qPrintable(cat.fileName()));
            continue;
        }
        ReadMap(view, records, points, make_page_id(L, level, column, row), L);
    }
}

} // namespace NSMap
