// Parameters of the route reports 31 and 33: see wdtreport31class.h.
#include "plugins/Report/forms/wdtreport31class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QHBoxLayout>
#include <QPushButton>

QPointer<WdtReport31Class> WdtReport31Class::_instance;

WdtReport31Class::WdtReport31Class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WdtReport31Class"));
  setWindowTitle(QStringLiteral("Form"));
  resize(167, 51);
  auto* row = new QHBoxLayout(this);
  routesButton = new QPushButton(QStringLiteral("Выбрать маршруты"), this);
  routesButton->setObjectName(QStringLiteral("pushButton"));
  row->addWidget(routesButton);
  row->addStretch();
}

WdtReport31Class::~WdtReport31Class() = default;

WdtReport31Class* WdtReport31Class::Instance(QWidget* parent) { return formInstance(_instance, parent); }
