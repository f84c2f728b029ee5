// Feeds arbitrary bytes to the readers of a map directory's semantic base: the template file, a
// content page body (the first byte gives the object count), the content file's page headers,
// and the number index's limits and entries. A read past the bytes or a crash is a finding; so is
// an object or limit that claims more than the bytes hold.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QBuffer>

#include "mapstore/filebase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    // Exact-size copy, so the sanitizer sees any read past the block.
    std::unique_ptr<char[]> body(new char[size - 1 + 1]);
    memcpy(body.get(), data + 1, size - 1);
    const int n = int(size - 1);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    MTemplates templates;
    semfile::readTemplates(bytes, &templates);

    QList<MSemObject*> objects;
    semfile::readObjects(body.get(), n, data[0], &objects);
    for (MSemObject* o : objects)
        if (o->sems)
            for (MSem* s : *o->sems)
                if (s->data.size() > n)
                    __builtin_trap();
    qDeleteAll(objects);

    QBuffer content;
    content.setData(bytes);
    content.open(QIODevice::ReadOnly);
    QVector<semfile::PageLimit> limits;
    semfile::readPageLimits(&content, &limits);
    for (const semfile::PageLimit& l : limits)
        if (l.offset + l.length > qint64(size))
            __builtin_trap();

    QVector<semfile::IndexBlock> blocks;
    semfile::readLimits(bytes, &blocks);
    QVector<QPair<qint64, qint64>> entries;
    semfile::readIndexEntries(body.get(), n, &entries);
    return 0;
}
