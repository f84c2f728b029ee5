// Parameters of the route report 16: the button that asks for the route tree.
#pragma once

#include "plugins/Report/forms/routesbuttonform.h"

#include <QPointer>

class WdtReport16Class : public RoutesButtonForm {
  Q_OBJECT
 public:
  explicit WdtReport16Class(QWidget* parent = nullptr);
  ~WdtReport16Class() override;
  static WdtReport16Class* Instance(QWidget* parent = nullptr);

 private:
  static QPointer<WdtReport16Class> _instance;
};
