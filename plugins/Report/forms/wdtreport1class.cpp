// Parameters of the statistical report 1: see wdtreport1class.h.
#include "plugins/Report/forms/wdtreport1class.h"

#include "plugins/Report/forms/forminstance.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

QPointer<wdtreport1class> wdtreport1class::_instance;

namespace {

// The order is the report server's: index k is flag k of the request.
const char* const kEvents[25] = {
    "Нет видимости спутников", "Видимость спутников восстановлена", "Выход из зоны", "Вход в зону",
    "Разрыв связи с объектом", "Связь восстановлена", "Критическое состояние резервного электропитания",
    "Переход на резервное электропитание", "Внешнее электропитание восстановлено", "Поставлен на охрану",
    "Снят с охраны", "Занят", "Свободен", "Прибыл на место", "Приступил к исполнению", "Тревога-нападение",
    "Тревога - шлейф 1", "Тревога - шлейф 2", "Тревога - шлейф 3", "Тревога - шлейф 4", "Тревога - шлейф 5",
    "Ждущий режим", "Спящий режим", "Активный режим", "Вскрытие корпуса"};

}  // namespace

wdtreport1class::wdtreport1class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wdtreport1class"));
  setWindowTitle(tr("Form"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(94);
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  auto* grid = new QGridLayout(panel);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 25; ++i) {
    auto* cb = new QCheckBox(QString::fromUtf8(kEvents[i]), panel);
    cb->setObjectName(QStringLiteral("checkBox_%1").arg(i + 1));
    grid->addWidget(cb, i < 15 ? i : i - 15, i < 15 ? 0 : 1);
    m_events.append(cb);
  }
  grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
  scroll->setWidget(panel);
  box->addWidget(scroll);
  m_all = new QCheckBox(tr("Выбрать все"), this);
  m_all->setObjectName(QStringLiteral("checkBox"));
  box->addWidget(m_all);
  for (QCheckBox* cb : qAsConst(m_events))
    connect(m_all, &QCheckBox::clicked, cb, &QCheckBox::setChecked);
}

wdtreport1class::~wdtreport1class() = default;

wdtreport1class* wdtreport1class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

QList<bool> wdtreport1class::getFlags() const {
  QList<bool> flags;
  for (const QCheckBox* cb : m_events)
    flags.append(cb->isChecked());
  return flags;
}

QString wdtreport1class::getFlagName(int index) const {
  return index >= 0 && index < m_events.size() ? m_events.at(index)->text() : QString();
}
