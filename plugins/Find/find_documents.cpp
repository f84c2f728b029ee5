// Linked documents: a document row's record, its content and the program that shows it.
#include "plugins/Find/find.h"

void Find::DocLinkDoubleClicked(qint64 l)
{
    Q_UNUSED(l);
}

void Find::CopyBottomDocumentClicked(qint64 id)
{
    DocLinkDoubleClicked(id);
}
