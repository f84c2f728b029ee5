// The parameter form of the route reports: one button that asks for the route tree; the route
// choice itself lands in the shell's list through the route tree dialog.
#pragma once

#include <QWidget>

class QPushButton;

class RoutesButtonForm : public QWidget {
  Q_OBJECT
 public:
  ~RoutesButtonForm() override;

  // The shell connects its clicked() to the route tree request.
  QPushButton* routesButton;

 protected:
  RoutesButtonForm(QWidget* parent, const QString& name, const QSize& size);
};
