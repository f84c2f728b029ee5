// Feeds arbitrary requests to the metering report readers: the first byte picks the report (and
// whether it comes from the kernel's own check), the rest is the request stream. The report runs
// on a connection that is not open, so every statement fails at once and only the reading of the
// request and what is computed from it run. A crash, a hang, a sanitizer report or an allocation
// sized by a count in the request is a finding.

#include <cstddef>
#include <cstdint>

#include "servers/Wattreckon/reports.h"

#include <QCoreApplication>
#include <QSqlDatabase>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_metering_reports";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const char* const commands[] = {"Report_0", "Report_1", "Report_2", "Report_3",  "Report_4",
                                           "Report_5", "Report_6", "Report_7", "Report_8",  "Report_9",
                                           "Report_10", "Report_11", "Report_20"};
    static bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const QByteArray command(commands[(data[0] & 0x7F) % 13]);
    const QByteArray request(reinterpret_cast<const char*>(data + 1), int(size - 1));
    MeterDbSettings none;
    none.type = QStringLiteral("postgres");
    Reports r(command, request, 7, none, (data[0] & 0x80) != 0);
    r.useConnection(QSqlDatabase());
    QObject::connect(&r, &Reports::sendData, [](QByteArray, QByteArray answer, int) {
        if (answer.size() > Reports::MaxAnswerBytes)
            __builtin_trap();
    });
    r.dispatch();
    return 0;
}
