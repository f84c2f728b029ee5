// Parameters of the route report 16: see wdtreport16class.h.
#include "plugins/Report/forms/wdtreport16class.h"

#include "plugins/Report/forms/forminstance.h"

// Passes an object name and a QSize of 400 by 194 to RoutesButtonForm; the static QPointer behind
// Instance turns null when its form is destroyed.
QPointer<WdtReport16Class> WdtReport16Class::_instance;

WdtReport16Class::WdtReport16Class(QWidget* parent)
    : RoutesButtonForm(parent, QStringLiteral("WdtReport16Class"), QSize(400, 194)) {}

WdtReport16Class::~WdtReport16Class() = default;

WdtReport16Class* WdtReport16Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
