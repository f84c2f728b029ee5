// The fake operative plug-in as a module the client host loads, copy B (a class of its own:
// two copies of one class in one process would share its symbols).
#include "plugins/operative/tests/fakeoperative.h"

class FakeOperativePluginB : public FakeOperative
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface)
public:
    FakeOperativePluginB() : FakeOperative(QStringLiteral("FakeB")) {}
};

#include "fakeplugin_b.moc"
