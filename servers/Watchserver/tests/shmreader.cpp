// Reads a shared-memory segment by its key, under the segment's lock, and prints it in hex.
//   watch_shmreader <key>    exit 0: printed; 2: no such segment; 3: not locked

#include <QCoreApplication>
#include <QSharedMemory>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 1;
    QSharedMemory segment(args.at(1));
    if (!segment.attach(QSharedMemory::ReadOnly)) {
        QTextStream(stderr) << segment.errorString() << '\n';
        return 2;
    }
    if (!segment.lock())
        return 3;
    const QByteArray bytes(static_cast<const char*>(segment.constData()), segment.size());
    segment.unlock();
    segment.detach();
    QTextStream(stdout) << bytes.toHex() << '\n';
    return 0;
}
