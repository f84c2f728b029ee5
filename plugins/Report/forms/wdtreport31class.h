// Parameters of the route reports 31 and 33: the button that asks for the route tree.
#pragma once

#include "plugins/Report/forms/routesbuttonform.h"

#include <QPointer>

class WdtReport31Class : public RoutesButtonForm {
  Q_OBJECT
 public:
  explicit WdtReport31Class(QWidget* parent = nullptr);
  ~WdtReport31Class() override;
  static WdtReport31Class* Instance(QWidget* parent = nullptr);

 private:
  static QPointer<WdtReport31Class> _instance;
};
