// Parameters of the statistical report 1: the 25 event kinds it counts, in the server's order.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;

class wdtreport1class : public QWidget {
  Q_OBJECT
 public:
  explicit wdtreport1class(QWidget* parent = nullptr);
  ~wdtreport1class() override;
  static wdtreport1class* Instance(QWidget* parent = nullptr);

  // The 25 event states, index 0 first.
  QList<bool> getFlags() const;
  // The caption of event box 0 to 24; empty for any other index.
  QString getFlagName(int index) const;

 private:
  static QPointer<wdtreport1class> _instance;
  QList<QCheckBox*> m_events;
  QCheckBox* m_all;
};
