#pragma once

// What an open editor does with a saved notice that names the version now stored: rows without
// edits are read again; edits are warned of once per stored version, since a save of them would
// be refused.

#include <QByteArray>
#include <QDataStream>

class SavedElsewhere
{
public:
    enum Step { Nothing, ReadAgain, Warn };

    // showing: the editor shows rows read from that server; shownVersion: the version they were
    // made on; edited: they hold edits not yet stored.
    Step take(QDataStream& in, bool showing, const QByteArray& shownVersion, bool edited)
    {
        QByteArray version;
        in >> version;
        // This editor's own save (its answer came first) or what it shows already: nothing new.
        if (in.status() != QDataStream::Ok || !showing || version == shownVersion)
            return Nothing;
        if (!edited)
            return ReadAgain;
        if (warned == version)
            return Nothing;
        warned = version;
        return Warn;
    }

private:
    QByteArray warned; // the stored version the edits were last warned of
};
