// A stand-in find plug-in for the report page's tests: its address look-up answers at once with
// a fixed address and, before it returns, tells the test through lookingUp(call) (a direct
// signal), so that a test can do its mischief (an answer, a selector change) in the middle of a
// report body's reading, as a slow look-up letting events run would.

#include <QObject>
#include <QStringList>

#include "common/interfaces.h"

class StandInFind : public QObject, public PluginInterface, public FindInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface FindInterface)
public:
    QString Name() override { return QStringLiteral("Find"); }
    QString Hint() override { return QStringLiteral("Find"); }

    QStringList GetWhereAbouts(int, int, int, int) override
    {
        emit lookingUp(++m_calls);
        return {QStringLiteral("Main street 1"), QStringLiteral("Springfield")};
    }
    QString GetWhereAbouts(int, int, int) override { return QString(); }
    int get_polygons_by_graph_id(qint64, QList<int>*, QList<int>*) override { return 0; }
    int ComputeScale(QList<QPoint>) override { return 0; }
    int getAddressPoint(char*, int, char*, int, char*, int, int*, int*, bool) override { return 0; }
    int getAddressPoint(char*, char*, int, char*, int, char*, int, int*, int*, bool, bool) override { return 0; }
    QList<qint64>* get_all_objects_hit_by_point(int, int, QList<int>*, int) override { return nullptr; }
    bool get_Objs_Info_From_Polygon(int*, int, int, QStringList*) override { return false; }
    bool get_Objs_Info_From_Polygon2(int*, int, int, QStringList*) override { return false; }
    QList<qint64>* get_objects_by_coords(int, int, int, QList<int>*) override { return nullptr; }
    QMap<long long, QList<int>> get_objs_coords_by_coords(int, int, int, QList<int>*) override { return {}; }

    // The look-ups so far; the count starts again at 0.
    Q_INVOKABLE int takeCalls()
    {
        const int n = m_calls;
        m_calls = 0;
        return n;
    }

signals:
    void lookingUp(int call);

private:
    int m_calls = 0;
};

#include "standinfind.moc"
