// The parameter form of the route reports: see routesbuttonform.h.
#include "plugins/Report/forms/routesbuttonform.h"

#include <QHBoxLayout>
#include <QPushButton>

// Lays out one button at the left of a row, with the stretch taking the spare width; the subclass
// supplies object name and starting size, and the click is connected elsewhere.
RoutesButtonForm::RoutesButtonForm(QWidget* parent, const QString& name, const QSize& size) : QWidget(parent) {
  setObjectName(name);
  setWindowTitle(QStringLiteral("Form"));
  resize(size);
  auto* row = new QHBoxLayout(this);
  routesButton = new QPushButton(tr("Choose routes"), this);
  routesButton->setObjectName(QStringLiteral("pushButton"));
  row->addWidget(routesButton);
  row->addStretch();
}

RoutesButtonForm::~RoutesButtonForm() = default;
