// Parameters of the route report 16: see wdtreport16class.h.
#include "plugins/Report/forms/wdtreport16class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QHBoxLayout>
#include <QPushButton>

QPointer<WdtReport16Class> WdtReport16Class::_instance;

WdtReport16Class::WdtReport16Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport16Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(400, 194);
  auto* row = new QHBoxLayout(this);
  routesButton = new QPushButton(QStringLiteral("Выбрать маршруты"), this);
  routesButton->setObjectName(QStringLiteral("pushButton"));
  row->addWidget(routesButton);
  row->addStretch();
}

WdtReport16Class::~WdtReport16Class() = default;

WdtReport16Class* WdtReport16Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
