// Parameters of the idle object report 26: the time without data, typed in hours.
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

class WdtReport26Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport26Class(QWidget* parent = nullptr);
  ~WdtReport26Class() override;
  static WdtReport26Class* Instance(QWidget* parent = nullptr);

  // Seconds; a text that is no number warns and gives -1.
  double getData();
  // Seconds of a text in hours; -1 and ok false when it is no number.
  static double hoursToSeconds(const QString& text, bool* ok);

 private:
  QLineEdit* m_hours;
  static QPointer<WdtReport26Class> _instance;
};
