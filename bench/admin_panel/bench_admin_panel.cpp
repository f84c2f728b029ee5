// The admin panel offscreen, its main window shown at 1280 x 800.
//
// Scheme: a "Shema" of 100 servers and 300 arrows loaded into the window and drawn (aim: at most
// 200 ms), against the baseline of decoding the same answer alone; the whole diagram repainted;
// a server with 10 arrows dragged by the mouse, one repaint per step (aim: 60 frames a second),
// against the baseline of dragging a server without arrows.
//
//   bench_admin_panel [frames=240]

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/schemecodec.h"
#include "common/clientprompter.h"
#include "testsupport/streambytes.h"
// -- M3 --
#include "admin/Morvane/arrow.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "admin/Morvane/viewdata.h"
#include "common/recordmessage.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
// -- M3 --

namespace {

constexpr int Servers = 100;
constexpr int Kinds = 5;

QByteArray kindsAnswer()
{
    return streamBytes([](QDataStream& s) {
        s << qint16(Kinds);
        for (int k = 0; k < Kinds; ++k)
            s << QByteArray("Kind") + QByteArray::number(k) << qint8(k % 2) << qint16(Servers)
              << qint8(40 * k) << qint8(100) << qint8(-56) << qint8(-1);
    });
}

// Servers on a 10 x 10 grid, each sending to the next, the 11th and the 23rd after it (300 arrows
// in all). Server 11 has no arrows (links to it go to server 1); server 1 sends to 3 and gets 3
// by the rule, 3 meant for 11 and one more: 10 arrows. Both sit in the first column, so a drag of
// either shows the same part of the diagram.
QByteArray shemaAnswer()
{
    auto name = [](int n) { return QByteArray("Srv") + QByteArray::number(n); };
    QVector<QList<int>> links(Servers + 1);
    int arrows = 0;
    for (int n = 1; n <= Servers && arrows < 300; ++n) {
        if (n == 11)
            continue;
        for (int step : {1, 11, 23}) {
            int to = (n - 1 + step) % Servers + 1;
            if (to == 11)
                to = 1;
            links[n].append(to);
            ++arrows;
        }
    }
    // 99 servers x 3 = 297; three more, one of them into server 1.
    links[2].append(1);
    links[4].append(50);
    links[6].append(50);
    return streamBytes([&](QDataStream& s) {
        s << qint16(Servers);
        for (int n = 1; n <= Servers; ++n) {
            const int col = (n - 1) % 10;
            const int row = (n - 1) / 10;
            s << qint16(n) << QByteArray("Kind") + QByteArray::number(n % Kinds) << name(n) << QRect(-50, -20, 100, 40)
              << QPoint(100 + 250 * col, 80 + 160 * row) << bool(n % 3) << qint16(links[n].size());
            for (int to : links[n])
                s << name(to);
        }
    });
}

void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

// Frames per second while the server under `from` is dragged right and left, one repaint a step.
double dragRate(QGraphicsView* view, DiagramItem* item, int frames)
{
    view->centerOn(item);
    QApplication::processEvents();
    QWidget* viewport = view->viewport();
    const QPoint start = view->mapFromScene(item->pos());
    const QPointF from = item->pos();
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    double farthest = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i) {
        const int dx = (i % 80 < 40 ? i % 40 : 40 - i % 40) * 3;
        sendMouse(viewport, QEvent::MouseMove, start + QPoint(dx, dx / 3), Qt::LeftButton);
        viewport->repaint();
        farthest = qMax(farthest, QLineF(from, item->pos()).length());
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    sendMouse(viewport, QEvent::MouseButtonRelease, start, Qt::NoButton);
    if (farthest < 100)
        std::printf("admin_panel drag: the server did not follow the mouse (%.0f px)\n", farthest);
    return frames / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? QByteArray(argv[1]).toInt() : 240;
    QTemporaryDir dir;
    ClientPrompter quiet;
    mwMorvane window(nullptr, dir.path());
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    auto* view = qobject_cast<QGraphicsView*>(window.centralWidget());

    QByteArray kinds = kindsAnswer();
    QByteArray shema = shemaAnswer();
    window.CreatePluginsAction(kinds);

    // Baseline: the answer decoded alone.
    QElapsedTimer t;
    t.start();
    int decoded = 0;
    for (int i = 0; i < 20; ++i)
        decoded += SchemeCodec::readServers(shema).size();
    const double decodeMs = t.nsecsElapsed() / 1e6 / 20;

    // Loaded and drawn: the worst of five loads (each replaces the last diagram).
    double loadMs = 0;
    for (int i = 0; i < 5; ++i) {
        t.restart();
        window.CreateShemaAction(shema);
        view->viewport()->repaint();
        loadMs = qMax(loadMs, t.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int items = 0;
    int arrows = 0;
    for (QGraphicsItem* item : window.schemeScene()->items()) {
        items += item->type() == DiagramItem::Type;
        arrows += item->type() == QGraphicsItem::UserType + 4;
    }
    std::printf("admin_panel scheme: %d servers, %d arrows (%d records decoded)\n", items, arrows, decoded / 20);
    std::printf("admin_panel scheme_decode: %.2f ms\n", decodeMs);
    std::printf("admin_panel scheme_load: %.2f ms\n", loadMs);
    std::printf("admin_panel scheme_load ratio: %.2f\n", loadMs / decodeMs);

    t.restart();
    for (int i = 0; i < 60; ++i)
        view->viewport()->repaint();
    std::printf("admin_panel repaint: %.1f frames/s\n", 60 / (t.nsecsElapsed() / 1e9));
    // The whole diagram (2,500 x 1,600) drawn into a picture of its size.
    QImage all(2600, 1700, QImage::Format_ARGB32_Premultiplied);
    t.restart();
    for (int i = 0; i < 20; ++i) {
        QPainter painter(&all);
        window.schemeScene()->render(&painter, QRectF(all.rect()), QRectF(all.rect()));
    }
    std::printf("admin_panel repaint_whole_diagram: %.1f frames/s\n", 20 / (t.nsecsElapsed() / 1e9));

    DiagramItem* hub = window.getDiagramitemByPluginid(1);
    DiagramItem* lone = window.getDiagramitemByPluginid(11);
    std::printf("admin_panel drag: server with %d arrows\n", int(hub->startArrows.size() + hub->endArrows.size()));
    dragRate(view, lone, frames); // warm-up
    const double bare = dragRate(view, lone, frames);
    const double linked = dragRate(view, hub, frames);
    std::printf("admin_panel drag_no_arrows: %.1f frames/s\n", bare);
    std::printf("admin_panel drag_10_arrows: %.1f frames/s\n", linked);
    std::printf("admin_panel drag_10_arrows ratio: %.3f\n", linked / bare);

    // -- M3 --
    // Live viewers: a loopback TLS gateway sends "InData" (100-byte packets) to the input viewer
    // of server 1 and record "Watch_Arrow" frames to the watch viewer of its first arrow's end,
    // as fast as the link takes them; both viewers scroll, clear themselves and write a file.
    // Frames shown per second and the worst lateness of a 10 ms timer meanwhile (aims: at least
    // 10,000/s, at most 50 ms), against the baseline of the same stream read with no viewer open.
    {
        const int stream = 20000;
        fake::Certificates certs;
        if (!certs.make() || !certs.installClient(dir.path())) {
            std::printf("admin_panel viewers: no certificates: %s\n", qPrintable(certs.error));
            return 1;
        }
        fake::Gateway gateway(certs);
        gateway.listen(QHostAddress::LocalHost);
        PanelPrompter prompter;
        prompter.host = QStringLiteral("127.0.0.1:%1").arg(gateway.serverPort());
        prompter.login = QStringLiteral("admin");
        prompter.password = QStringLiteral("p");
        ClientPrompter::setActive(&prompter);
        auto waitUntil = [](const std::function<bool()>& done, int ms) {
            QElapsedTimer w;
            w.start();
            while (!done() && w.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        };
        window.Open();
        waitUntil([&] { return !gateway.commands("Autorization").isEmpty(); }, 15000);
        gateway.send(fake::eventFrame("Passwd_true", "", "") + fake::eventFrame("CheckProtocolVers_true", "", "")
                     + fake::eventFrame("PluginsInfo", "", kinds) + fake::eventFrame("Shema", "", shema));
        waitUntil([&] { return window.getDiagramitemByPluginid(1) && !gateway.commands("Load_shema").isEmpty(); }, 15000);
        QApplication::processEvents();
        DiagramItem* source = window.getDiagramitemByPluginid(1);
        if (!source || source->startArrows.isEmpty()) {
            std::printf("admin_panel viewers: the scheme did not arrive over the link\n");
            return 1;
        }
        const quint16 watched = source->startArrows.first()->endItem->pluginId;

        QByteArray frames;
        {
            const QByteArray packet(100, '\x5a');
            RecordMessage r;
            r.record.id = 17;
            r.record.time_unix = 1797343509;
            for (int i = 0; i < 8; ++i)
                r.record.sensors.append(Sensor(255, qint16(i + 1), 12.5f * i, 0));
            r.packet = packet;
            const QByteArray record = r.encode();
            for (int i = 0; i < stream / 2; ++i) {
                frames += fake::eventFrame("InData", "Received from 10.0.0.5:4051", packet, qint16(source->pluginId));
                frames += fake::eventFrame("Watch_Arrow", "0", record, qint16(watched));
            }
        }
        // The stream, then a "Ping": its "Pong" says every frame before it has been read. The
        // gateway hands the link 64 KiB whenever less than that waits, as a network delivers it.
        frames += fake::eventFrame("Ping", "", "");
        auto run = [&](const std::function<bool()>& shown, double* lateness) {
            qint64 lastTick = 0;
            qint64 worst = 0;
            QElapsedTimer clock;
            QTimer tick;
            tick.setInterval(10);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                worst = qMax(worst, now - lastTick - 10);
                lastTick = now;
            });
            const int pongs = gateway.commands("Pong").size();
            clock.start();
            tick.start();
            QSslSocket* peer = gateway.client();
            int offset = 0;
            auto feed = [&] {
                while (offset < frames.size() && peer->bytesToWrite() + peer->encryptedBytesToWrite() < 65536) {
                    const int n = qMin(65536, frames.size() - offset);
                    peer->write(frames.constData() + offset, n);
                    offset += n;
                }
            };
            const QMetaObject::Connection more = QObject::connect(peer, &QSslSocket::encryptedBytesWritten, feed);
            feed();
            waitUntil([&] { return gateway.commands("Pong").size() > pongs && shown(); }, 300000);
            QObject::disconnect(more);
            const double seconds = clock.nsecsElapsed() / 1e9;
            *lateness = double(worst);
            return stream / seconds;
        };

        QTemporaryDir files;
        window.schemeScene()->clearSelection();
        source->setSelected(true);
        source->startArrows.first()->setSelected(true);
        window.ViewData_On();
        const QList<ViewData*> viewers = window.findChildren<ViewData*>();
        for (ViewData* v : viewers) {
            v->findChild<QCheckBox*>(QStringLiteral("writeToFile"))->setChecked(true);
            v->writeToFileSettingChanged();
            v->findChild<QLineEdit*>(QStringLiteral("filePath"))->setText(files.filePath(v->kind() + ".txt"));
        }
        auto allShown = [&] {
            int n = 0;
            for (ViewData* v : viewers)
                n += v->entriesShown();
            return n >= stream;
        };
        double lateness = 0;
        const double shownRate = viewers.size() == 2 ? run(allShown, &lateness) : 0;
        QApplication::processEvents();
        const qint64 written = QFileInfo(files.filePath("InData.txt")).size() + QFileInfo(files.filePath("ArrowData.txt")).size();
        for (ViewData* v : viewers)
            v->close();
        double bareLateness = 0;
        const double bare = run([] { return true; }, &bareLateness);
        std::printf("admin_panel viewers: %d viewers, %d frames, %.1f MB written\n", int(viewers.size()), stream,
                    written / 1e6);
        std::printf("admin_panel viewers_shown: %.0f frames/s\n", shownRate);
        std::printf("admin_panel viewers_timer_lateness: %.0f ms\n", lateness);
        std::printf("admin_panel viewers_reader_only: %.0f frames/s\n", bare);
        std::printf("admin_panel viewers_reader_only_timer_lateness: %.0f ms\n", bareLateness);
        std::printf("admin_panel viewers_shown ratio: %.3f\n", shownRate / bare);
        ClientPrompter::setActive(nullptr);
    }
    // -- M3 --
    return 0;
}
