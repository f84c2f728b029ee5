// Parameters of the route report 16: the button that asks for the route tree.
#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

class WdtReport16Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport16Class(QWidget* parent = nullptr);
  ~WdtReport16Class() override;
  static WdtReport16Class* Instance(QWidget* parent = nullptr);

  // The shell connects its clicked() to the route tree request.
  QPushButton* routesButton;

 private:
  static QPointer<WdtReport16Class> _instance;
};
