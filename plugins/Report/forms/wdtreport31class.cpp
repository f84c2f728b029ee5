// Parameters of the route reports 31 and 33: see wdtreport31class.h.
#include "plugins/Report/forms/wdtreport31class.h"

#include "plugins/Report/forms/forminstance.h"

// Leaves the building of the widget to RoutesButtonForm, which gets the object name and the size
// 167 by 51; Instance hands the shared _instance to formInstance.
QPointer<WdtReport31Class> WdtReport31Class::_instance;

WdtReport31Class::WdtReport31Class(QWidget* parent)
    : RoutesButtonForm(parent, QStringLiteral("WdtReport31Class"), QSize(167, 51)) {}

WdtReport31Class::~WdtReport31Class() = default;

WdtReport31Class* WdtReport31Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
