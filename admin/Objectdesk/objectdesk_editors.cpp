// The editor classes the shell builds, one per menu entry.
#include "admin/Objectdesk/objectdesk.h"

#include "admin/framework/setupbase.h"

SetupBase* Objectdesk::createEditor(Editor which)
{
    switch (which) {
    case CardEditor:
    case ControlEditor:
    case SensorEditor:
    case GroupEditor:
    case UserListEditor:
    case PersonalEditor:
    case TemplateCardEditor:
    case TemplateSensorEditor:
    case TemplateControlEditor:
    case EditorCount:
        break;
    }
    return nullptr;
}
