// The editor classes the shell builds, one per menu entry.
#include "admin/Objectdesk/objectdesk.h"

#include "admin/Objectdesk/listusers.h"
#include "admin/Objectdesk/persconf4objects.h"
#include "admin/Objectdesk/setupcontrols.h"
#include "admin/Objectdesk/setupgroups.h"
#include "admin/Objectdesk/setupobjcard.h"
#include "admin/Objectdesk/setupsensors.h"
#include "admin/Objectdesk/setuptemplatecard.h"
#include "admin/Objectdesk/setuptemplcontrols.h"
#include "admin/Objectdesk/setuptemplsensors.h"
#include "admin/framework/setupbase.h"

// Each call makes a new editor without a parent; openEditor keeps the pointer, and docking gives
// the window its owner. The kernel is passed as it is at this moment, so it has to be set by then.
SetupBase* Objectdesk::createEditor(Editor which)
{
    switch (which) {
    case CardEditor:
        return new SetupObjCard(this, kernel, nullptr, false);
    case ControlEditor:
        return new SetupControls(this, kernel, nullptr, false);
    case SensorEditor:
        return new SetupSensors(this, kernel, nullptr, false);
    case GroupEditor:
        return new SetupGroups(this, kernel, nullptr);
    case UserListEditor:
        return new ListUsers(this, kernel, nullptr);
    case PersonalEditor:
        return new PersConf4Objects(this, kernel, nullptr);
    case TemplateCardEditor:
        return new SetupTemplateCard(this, kernel, nullptr);
    case TemplateSensorEditor:
        return new SetupTemplSensors(this, kernel, nullptr);
    case TemplateControlEditor:
        return new SetupTemplControls(this, kernel, nullptr);
    // Listed by name instead of a default label, so that a compiler with switch warnings can point
    // out an enum value that has no case. The null below makes openEditor return without storing
    // or showing anything.
    case EditorCount:
        break;
    }
    return nullptr;
}
