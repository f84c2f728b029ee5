#include "admin/Morvane/pluginsettingsdialog.h"

#include "admin/Morvane/settingstree.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

PluginSettingsDialog::PluginSettingsDialog(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PluginSettingsDialog"));
    resize(413, 347);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("widget"));
    box->setMinimumSize(400, 300);
    grid->addWidget(box, 0, 0, 1, 1);
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(buttonBox, 1, 0, 1, 1);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setWindowTitle(tr("Settings of a server"));

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    settingsTree = new SettingsTree;
    layout->addWidget(settingsTree);
}

PluginSettingsDialog::~PluginSettingsDialog() = default;

void PluginSettingsDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Settings of a server"));
}
