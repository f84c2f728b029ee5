// The fake operative plug-in as a module the client host loads, copy A (a class of its own:
// two copies of one class in one process would share its symbols).
#include "plugins/operative/tests/fakeoperative.h"

class FakeOperativePluginA : public FakeOperative
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface)
public:
    FakeOperativePluginA() : FakeOperative(QStringLiteral("FakeA")) {}
};

#include "fakeplugin_a.moc"
