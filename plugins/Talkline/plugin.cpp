// The plug-in module: exports the chat to the client host (the loader keeps one instance and
// makes a new one after it is gone).
#include "plugins/Talkline/chatplugin.h"

class TalklinePlugin : public ChatPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid FILE "talkline.json")
    Q_INTERFACES(PluginInterface)
};

#include "plugin.moc"
