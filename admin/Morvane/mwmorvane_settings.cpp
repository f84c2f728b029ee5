// The server settings dialog: the supervisor's settings map, its system and server pages, change
// tracking and saving; and the settings editor of one server.
//
// Every editor remembers what the last refill put into it (property "filled"): a save sends only
// the fields that differ from it, so values a page never showed fresh (a "CountPlugins" raised by
// a new server kind, a "MaxID" counted up by the scheme) are not written back stale. A fresh map
// refills only containers without pending edits, so a save in one tab keeps the other's edits.
//
// A page also keeps the version of the read that filled it (property "filledVersion"), and its
// save names that version: edits kept over a newer read go with it only when that read holds the
// page's group as the page was filled, so another administrator's change of it is refused, never
// stored over. A refused save keeps its page's edits.

#include "admin/Morvane/mwmorvane.h"

#include "admin/Morvane/pluginsettingsdialog.h"
#include "admin/Morvane/settingstree.h"
#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "common/durablefile.h"
#include "common/inivalue.h"
#include "common/privatefolder.h"
#include "common/records.h"

#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

const char* const kFilled = "filled";
const char* const kFilledVersion = "filledVersion";
const char* const kFilledRows = "filledRows";

QString settingsGroupOf(const QString& key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? key : key.left(slash);
}

QString settingsFieldOf(const QString& key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return key.section(QLatin1Char('/'), 1, 1);
}

// The entries of the map under one group.
QVariantMap groupEntries(const QMap<QString, QVariant>& map, const QString& group)
{
    QVariantMap entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (settingsGroupOf(it.key()) == group)
            entries.insert(it.key(), it.value());
    }
    return entries;
}

// A page kept with its edits over a fresh read: it goes with that read's version only when the
// read holds its group as the page was filled.
void keepEditedPage(QWidget* page, const QMap<QString, QVariant>& map, const QByteArray& version)
{
    if (page && page->property(kFilledRows).toMap() == groupEntries(map, page->objectName()))
        page->setProperty(kFilledVersion, version);
}

// Group names in the order of their first key.
QStringList settingsGroups(const QMap<QString, QVariant>& map)
{
    QStringList groups;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString group = settingsGroupOf(it.key());
        if (!groups.contains(group))
            groups.append(group);
    }
    return groups;
}

QVariant editorValue(const QWidget* editor)
{
    if (auto* spin = qobject_cast<const QSpinBox*>(editor))
        return spin->value();
    if (auto* edit = qobject_cast<const QLineEdit*>(editor))
        return edit->text();
    return QVariant();
}

// Whether the editor shows something else than the last refill put there.
bool editorChanged(const QWidget* editor)
{
    return editor && editorValue(editor) != editor->property(kFilled);
}

// The editors of a page: its spin boxes and text fields, not the text field inside a spin box.
QList<QWidget*> pageEditors(const QWidget* page)
{
    QList<QWidget*> editors;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (qobject_cast<QSpinBox*>(w)
            || (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            editors.append(w);
    }
    return editors;
}

void markFilled(QWidget* page)
{
    for (QWidget* editor : pageEditors(page))
        editor->setProperty(kFilled, editorValue(editor));
}

// The private folder of the working copies of the settings editor, and their names in it.
QString workingFolder()
{
    return PrivateFolder::userTempPath(QStringLiteral("Morvane"));
}

const char* const kWorkingCopies = "settings-*.ini";

bool isPasswordField(const QWidget* editor)
{
    auto* edit = qobject_cast<const QLineEdit*>(editor);
    return edit && edit->echoMode() == QLineEdit::Password;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The map and the pages

void mwMorvane::systemSettingsArrived(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<QString, QVariant> map;
    in >> map;
    if (in.status() != QDataStream::Ok) {
        qWarning("Morvane: a \"GetSystemSetting\" answer of %d bytes cannot be read; the settings stay as they were",
                 data.size());
        return;
    }
    // A supervisor that names no version checks no save against it.
    QByteArray version;
    if (!in.atEnd())
        in >> version;
    settingsMap = map;
    settingsVersion = in.status() == QDataStream::Ok ? version : QByteArray();
    if (!settingsWindowShown) {
        delete systemSettingsBox;
        delete pluginSettingsBox;
        systemSettingsBox = new QWidget;
        systemSettingsBox->setObjectName(tr("System Settings"));
        pluginSettingsBox = new QWidget;
        pluginSettingsBox->setObjectName(tr("Plugin Settings"));
        InputSystemSettings(settingsMap);
        return;
    }
    // Pages with edits not saved yet keep them.
    if (!pluginSave || !pluginSave->isEnabled())
        CurrentChangedPluginOptionWidget();
    else if (pluginTabs)
        keepEditedPage(pluginTabs->currentWidget(), settingsMap, settingsVersion);
    if (!systemSave || !systemSave->isEnabled())
        CurrentChangedSystemOptionWidget();
    else if (systemTabs)
        keepEditedPage(systemTabs->currentWidget(), settingsMap, settingsVersion);
}

void mwMorvane::InputSystemSettings(QMap<QString, QVariant>& settings)
{
    systemTabs = new QTabWidget(systemSettingsBox);
    systemTabs->setTabPosition(QTabWidget::West);
    pluginTabs = new QTabWidget(pluginSettingsBox);
    pluginTabs->setTabPosition(QTabWidget::West);
    const QStringList groups = settingsGroups(settings);
    for (QString group : groups) {
        if (group.contains(QLatin1String("Plugin")))
            pluginTabs->addTab(GetPluginOptionWidget(group), group);
        else if (group == QLatin1String("Base"))
            systemTabs->addTab(GetSystemOptionWiget(group), group);
        else
            systemTabs->addTab(GetSmallSystemOptionWiget(group), group);
    }
    connect(systemTabs, &QTabWidget::currentChanged, this, &mwMorvane::CurrentChangedSystemOptionWidget);
    connect(pluginTabs, &QTabWidget::currentChanged, this, &mwMorvane::CurrentChangedPluginOptionWidget);

    auto buttonRow = [this](QWidget* box, QTabWidget* tabs, QPushButton*& ok, QPushButton*& cancel, QPushButton*& save) {
        ok = new QPushButton(tr("OK"), box);
        cancel = new QPushButton(tr("Cancel"), box);
        save = new QPushButton(tr("Save"), box);
        ok->setObjectName(QStringLiteral("OK"));
        cancel->setObjectName(QStringLiteral("Cancel"));
        save->setObjectName(QStringLiteral("Save"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(tabs);
        auto* row = new QHBoxLayout;
        row->addWidget(ok);
        row->addWidget(cancel);
        row->addWidget(save);
        row->addStretch(2);
        layout->addLayout(row);
        connect(ok, &QPushButton::clicked, this, &mwMorvane::SaveAndCloseSettings);
        connect(save, &QPushButton::clicked, this, &mwMorvane::SaveSystemSettings);
    };
    buttonRow(systemSettingsBox, systemTabs, systemOk, systemCancel, systemSave);
    buttonRow(pluginSettingsBox, pluginTabs, pluginOk, pluginCancel, pluginSave);
    connect(systemCancel, &QPushButton::clicked, this, &mwMorvane::CurrentChangedSystemOptionWidget);
    connect(pluginCancel, &QPushButton::clicked, this, &mwMorvane::CurrentChangedPluginOptionWidget);
    CurrentChangedSystemOptionWidget();
    CurrentChangedPluginOptionWidget();
}

namespace {

QSpinBox* settingsSpin(const char* key, int low, int high)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(key));
    spin->setRange(low, high);
    spin->setFixedWidth(100);
    return spin;
}

QLineEdit* settingsEdit(const char* key)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(key));
    return edit;
}

// The "Sql config" rows 0 to 4, shared by the Base page and the database pages.
QGroupBox* sqlConfigBox(const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->addRow(QCoreApplication::translate("mwMorvane", "Base name"), settingsEdit("BaseName"));
    form->addRow(QCoreApplication::translate("mwMorvane", "Sql host name"), settingsEdit("SqlHostName"));
    form->addRow(QCoreApplication::translate("mwMorvane", "Sql port"), settingsSpin("SqlPort", -1, 65535));
    form->addRow(QCoreApplication::translate("mwMorvane", "Sql login"), settingsEdit("SqlLogin"));
    QLineEdit* password = settingsEdit("SqlPassword");
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QCoreApplication::translate("mwMorvane", "Sql password"), password);
    return box;
}

} // namespace

// Every editor of the page reports its changes; its "Set color" buttons pick a colour.
static void wireSettingsPage(mwMorvane* window, QWidget* page)
{
    for (QSpinBox* spin : page->findChildren<QSpinBox*>())
        QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), window, &mwMorvane::isChanged);
    for (QWidget* editor : pageEditors(page)) {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            QObject::connect(edit, &QLineEdit::textChanged, window, &mwMorvane::isChanged);
    }
    for (QPushButton* button : page->findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, window, &mwMorvane::SelectColor);
}

QWidget* mwMorvane::GetSystemOptionWiget(QString& group)
{
    auto* page = new QWidget;
    page->setObjectName(group);
    auto* main = new QGroupBox(tr("Main"), page);
    auto* grid = new QGridLayout(main);
    grid->addWidget(new QLabel(tr("Admin port")), 0, 0);
    grid->addWidget(settingsSpin("AdminPort", -1, 65535), 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Admin server name")), 1, 0);
    grid->addWidget(settingsEdit("AdminServerName"), 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Count plugins")), 2, 0);
    grid->addWidget(settingsSpin("CountPlugins", 0, 99999), 2, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Delayed start timeout")), 3, 0);
    grid->addWidget(settingsSpin("DelayedStartTimeout", 0, 99999), 3, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Plugin color")), 4, 0);
    grid->addWidget(settingsEdit("PluginColor"), 4, 1);
    grid->addWidget(new QPushButton(tr("Set color")), 4, 2);
    grid->addWidget(new QLabel(tr("Send connection list interval")), 5, 0);
    grid->addWidget(settingsSpin("SendConnectionListInterval", 0, 99999), 5, 1, 1, 2);

    QGroupBox* sql = sqlConfigBox(tr("Sql config"));
    auto* form = static_cast<QFormLayout*>(sql->layout());
    form->addRow(tr("Ext sql host name"), settingsEdit("ExtSqlHostName"));
    form->addRow(tr("Ext sql host port"), settingsSpin("ExtSqlHostPort", -1, 65535));

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(main);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(sql);
    layout->addLayout(row);
    wireSettingsPage(this, page);
    return page;
}

QWidget* mwMorvane::GetSmallSystemOptionWiget(QString& group)
{
    auto* page = new QWidget;
    page->setObjectName(group);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sqlConfigBox(tr("Sql config")));
    wireSettingsPage(this, page);
    return page;
}

QWidget* mwMorvane::GetPluginOptionWidget(QString& group)
{
    auto* page = new QWidget;
    page->setObjectName(group);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Plugin name")), 0, 0);
    grid->addWidget(settingsEdit("PluginName"), 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Plugin path")), 1, 0);
    grid->addWidget(settingsEdit("PluginPath"), 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Plugin color")), 2, 0);
    grid->addWidget(settingsEdit("PluginColor"), 2, 1);
    grid->addWidget(new QPushButton(tr("Set color")), 2, 2);
    grid->addWidget(new QLabel(tr("Plugin type")), 3, 0);
    grid->addWidget(settingsEdit("PluginType"), 3, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Max id")), 4, 0);
    // The supervisor keeps the counter in 16 bits; 0..99 would lower a higher one on save.
    grid->addWidget(settingsSpin("MaxID", 0, 32767), 4, 1, 1, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch(10);
    wireSettingsPage(this, page);
    return page;
}

// ---------------------------------------------------------------------------------------------
// Refilling

namespace {

// Fills the page's editors from the map's keys of its group; password fields are always empty
// (the supervisor never sends a password). The page keeps what it was filled from.
void fillSettingsPage(QWidget* page, const QMap<QString, QVariant>& map, const QByteArray& version)
{
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        if (edit->echoMode() == QLineEdit::Password)
            edit->clear();
    }
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (settingsGroupOf(it.key()) != page->objectName())
            continue;
        const QString field = settingsFieldOf(it.key());
        if (field.isEmpty())
            continue;
        QWidget* editor = page->findChild<QWidget*>(field);
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(it.value().toString().toInt());
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(it.value().toString());
    }
    markFilled(page);
    page->setProperty(kFilledVersion, version);
    page->setProperty(kFilledRows, groupEntries(map, page->objectName()));
}


} // namespace

void mwMorvane::CurrentChangedSystemOptionWidget()
{
    if (QWidget* page = systemTabs ? systemTabs->currentWidget() : nullptr) {
        if (page->objectName() != QLatin1String("Base")) {
            for (QWidget* editor : pageEditors(page)) {
                if (auto* edit = qobject_cast<QLineEdit*>(editor))
                    edit->clear();
                else if (auto* spin = qobject_cast<QSpinBox*>(editor))
                    spin->clear();
            }
        }
        fillSettingsPage(page, settingsMap, settingsVersion);
    }
    if (systemCancel)
        systemCancel->setEnabled(false);
    if (systemSave)
        systemSave->setEnabled(false);
}

void mwMorvane::CurrentChangedPluginOptionWidget()
{
    if (QWidget* page = pluginTabs ? pluginTabs->currentWidget() : nullptr)
        fillSettingsPage(page, settingsMap, settingsVersion);
    if (pluginCancel)
        pluginCancel->setEnabled(false);
    if (pluginSave)
        pluginSave->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Editing

void mwMorvane::isChanged()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    if (optionsPage && optionsPage->isAncestorOf(editor)) {
        // The panel's own options window.
        optionsCancel->setEnabled(true);
        optionsSave->setEnabled(true);
    } else if (systemTabs && systemTabs->isAncestorOf(editor)) {
        systemCancel->setEnabled(true);
        systemSave->setEnabled(true);
    } else if (pluginTabs && pluginTabs->isAncestorOf(editor)) {
        pluginCancel->setEnabled(true);
        pluginSave->setEnabled(true);
    }
}

bool mwMorvane::mayDropSettingsEdits()
{
    const bool unsaved = (systemSave && systemSave->isEnabled()) || (pluginSave && pluginSave->isEnabled());
    return !unsaved
           || ClientPrompter::active()->question(
               this, tr("Exit"),
               tr("The server settings have unsaved edits: they are lost when the panel closes. Close anyway?"));
}

void mwMorvane::SelectColor()
{
    auto* button = qobject_cast<QWidget*>(sender());
    QTabWidget* tabs = nullptr;
    if (pluginTabs && pluginTabs->isAncestorOf(button))
        tabs = pluginTabs;
    else if (systemTabs && systemTabs->isAncestorOf(button))
        tabs = systemTabs;
    if (!tabs || !tabs->currentWidget())
        return;
    // The dialog runs an event loop: a new login may rebuild the pages meanwhile.
    QPointer<QLineEdit> field = tabs->currentWidget()->findChild<QLineEdit*>(QStringLiteral("PluginColor"));
    if (!field)
        return;
    const QColor chosen = ClientPrompter::active()->getColor(QColor(field->text()), nullptr, tr("Set color"));
    if (chosen.isValid() && field)
        field->setText(chosen.name());
}

// ---------------------------------------------------------------------------------------------
// The window

void mwMorvane::ShowServerOptionWidget()
{
    QPointer<QWidget> old = serverSettingsWindow;
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_QuitOnClose, false);
    auto* tabs = new QTabWidget(window);
    if (systemSettingsBox->isEnabled())
        tabs->addTab(systemSettingsBox, systemSettingsBox->objectName());
    if (pluginSettingsBox->isEnabled())
        tabs->addTab(pluginSettingsBox, pluginSettingsBox->objectName());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(tr("Server settings"));
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // The containers outlive the windows that show them.
    if (old) {
        for (QWidget* box : {systemSettingsBox, pluginSettingsBox}) {
            if (old->isAncestorOf(box))
                box->setParent(nullptr);
        }
        delete old;
    }
    serverSettingsWindow = window;
    settingsWindowShown = true;
    window->show();
}

void mwMorvane::SaveAndCloseSettings()
{
    auto* button = qobject_cast<QWidget*>(sender());
    if (button && button == optionsOk) {
        // "OK" of the panel's own options window.
        SaveSettings();
        if (optionsWindow)
            optionsWindow->close();
        return;
    }
    if (!button || (button->parentWidget() != systemSettingsBox && button->parentWidget() != pluginSettingsBox))
        return;
    SaveSystemSettings();
    QPushButton* save = button->parentWidget() == systemSettingsBox ? systemSave : pluginSave;
    // Not sent (no link): the window stays with the edits.
    if (save && save->isEnabled())
        return;
    if (serverSettingsWindow)
        serverSettingsWindow->close();
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// The entries of one page that differ from its last refill, under the conditions of its kind.
QMap<QString, QVariant> settingsChanges(QWidget* page, bool databasePage)
{
    QMap<QString, QVariant> map;
    const QString group = page->objectName();
    const bool base = group == QLatin1String("Base");
    const QList<QWidget*> editors = pageEditors(page);
    for (QWidget* editor : editors) {
        const QString field = editor->objectName();
        const QVariant value = editorValue(editor);
        if (isPasswordField(editor)) {
            // Only a typed password, and never an empty one where empty means "remove".
            auto* edit = static_cast<QLineEdit*>(editor);
            if (edit->isModified() && !(databasePage && edit->text().isEmpty()))
                map.insert(group + QLatin1Char('/') + field, edit->text());
            continue;
        }
        if (!editorChanged(editor))
            continue;
        bool send = true;
        if (base && field == QLatin1String("ExtSqlHostPort")) {
            map.insert(group + QLatin1Char('/') + field, value.toInt() != 0 ? value : QVariant(QString()));
            continue;
        }
        if (base && field != QLatin1String("ExtSqlHostName"))
            send = value.type() == QVariant::Int ? value.toInt() != 0 : !value.toString().isEmpty();
        else if (databasePage && field == QLatin1String("BaseName"))
            send = !value.toString().isEmpty();
        if (send)
            map.insert(group + QLatin1Char('/') + field, value);
    }
    return map;
}

} // namespace

void mwMorvane::SaveSystemSettings()
{
    auto* button = qobject_cast<QWidget*>(sender());
    QWidget* box = button ? button->parentWidget() : nullptr;
    QWidget* page = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
    bool removal = false;
    if (box && box == pluginSettingsBox && pluginTabs && pluginTabs->currentWidget()) {
        page = pluginTabs->currentWidget();
        cancel = pluginCancel;
        save = pluginSave;
    } else if (box && box == systemSettingsBox && systemTabs && systemTabs->currentWidget()) {
        page = systemTabs->currentWidget();
        removal = page->objectName() != QLatin1String("Base");
        cancel = systemCancel;
        save = systemSave;
    }
    if (!page)
        return;
    const QMap<QString, QVariant> map = settingsChanges(page, removal);
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << map << removal << page->property(kFilledVersion).toByteArray();
    }
    if (!sendCommandMessageData("SaveSystemSettings", QByteArray(), payload)) {
        statusBar()->showMessage(tr("Settings not sent: there is no link to the supervisor; the edits are kept"));
        ClientPrompter::active()->warning(this, tr("Server settings"),
                                          tr("Not sent: there is no link to the supervisor. The edits are kept."));
        return;
    }
    cancel->setEnabled(false);
    save->setEnabled(false);
    settingsSavesOut.append(page);
}

void mwMorvane::keepRefusedSettings(QWidget* page)
{
    // Nothing refilled the page since it was sent (the fresh map follows this answer): its
    // edits are still shown, and pending again they stay over that map.
    if (systemTabs && systemTabs->currentWidget() == page) {
        systemCancel->setEnabled(true);
        systemSave->setEnabled(true);
    } else if (pluginTabs && pluginTabs->currentWidget() == page) {
        pluginCancel->setEnabled(true);
        pluginSave->setEnabled(true);
    }
}

// ---------------------------------------------------------------------------------------------
// The settings editor of one server

void mwMorvane::removeEndedWorkingCopies()
{
    // Only a folder of this user's, open to nobody else, is swept.
    const QString folder = workingFolder();
    if (!QFileInfo(folder).isDir() || !PrivateFolder::ensure(folder))
        return;
    QStringList removed = PrivateFolder::removeEndedRuns(folder);
    // Earlier panels kept their copies in the folder itself, unlocked.
    removed += removeCutOffParts(folder, QLatin1String(kWorkingCopies));
    for (const QString& path : qAsConst(removed))
        qInfo().noquote() << QStringLiteral("Morvane: working copies %1 of a panel that ended removed").arg(path);
}

void mwMorvane::editPluginSettings(const QByteArray& server, const QByteArray& data, const QByteArray& kept)
{
    // Opened after the reader returns: the link is read while the dialog is open.
    QTimer::singleShot(0, this, [this, server, data, kept]() {
        QList<Setting> list;
        QByteArray version; // what the save is made on, when the supervisor names it
        {
            QDataStream in(data);
            in.setVersion(QDataStream::Qt_4_5);
            in >> list;
            if (!in.atEnd())
                in >> version;
        }
        // The working store: a private file of this user, gone with the dialog. It lies in this
        // panel's run folder, which the next start of a panel removes once this one has ended.
        QString error;
        const QString run = PrivateFolder::runFolder(workingFolder(), &error);
        std::unique_ptr<QTemporaryFile> file(new QTemporaryFile(run + QStringLiteral("/settings-XXXXXX.ini")));
        if (run.isEmpty() || !file->open()) {
            qWarning().noquote() << QStringLiteral("Morvane: settings of %1 cannot be edited: no private working file (%2)")
                                        .arg(QString::fromUtf8(server), error.isEmpty() ? file->errorString() : error);
            return;
        }
        file->close();
        auto* working = new QSettings(file->fileName(), QSettings::IniFormat);
        for (const Setting& setting : qAsConst(list))
            working->setValue(setting.key, IniValue::fromText(setting.value));
        working->sync();
        // What the dialog starts from, as the working store reads it back.
        QMap<QString, QVariant> before;
        for (const QString& key : working->allKeys())
            before.insert(key, working->value(key));
        // Edits of a refused save, on the read they were made on: saved again, they go with its
        // version.
        if (!kept.isEmpty()) {
            QDataStream keptIn(kept);
            keptIn.setVersion(QDataStream::Qt_4_5);
            QList<Setting> edits;
            keptIn >> edits;
            for (const Setting& setting : qAsConst(edits))
                working->setValue(setting.key, IniValue::fromText(setting.value));
            working->sync();
        }

        auto* dialog = new PluginSettingsDialog(this);
        dialog->setWindowTitle(tr("Settings of %1").arg(QString::fromUtf8(server)));
        dialog->settingsTree->setSettingsObject(working);
        while (ClientPrompter::active()->exec(dialog) == QDialog::Accepted) {
            QList<Setting> changes;
            for (const QString& key : working->allKeys()) {
                const QVariant value = working->value(key);
                if (!before.contains(key) || before.value(key) != value)
                    changes.append(Setting{key, IniValue::toText(value)});
            }
            if (changes.isEmpty())
                break;
            QByteArray payload;
            QByteArray edits;
            {
                QDataStream out(&payload, QIODevice::WriteOnly);
                out.setVersion(QDataStream::Qt_4_5);
                out << changes << version;
                QDataStream editsOut(&edits, QIODevice::WriteOnly);
                editsOut.setVersion(QDataStream::Qt_4_5);
                editsOut << changes;
            }
            if (sendCommandMessageData("Set_Plugin_Settings", server, payload)) {
                pluginSettingsOut[server].append({data, edits});
                break;
            }
            // No link: the edits stay in the dialog until they are sent or dropped.
            ClientPrompter::active()->warning(this, tr("Settings of %1").arg(QString::fromUtf8(server)),
                                              tr("Not sent: there is no link to the supervisor. The edits are kept."));
        }
        dialog->settingsTree->setSettingsObject(nullptr); // the store is written and closed first
        delete dialog;
        file.reset();
    });
}

void mwMorvane::settingsSaveAnswered(const QByteArray& command, const QByteArray& server, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QString why;
    QStringList refused;
    in >> why >> refused;
    // The supervisor answers the saves in the order sent.
    const QPointer<QWidget> page =
        command == "SaveSystemSettings" && !settingsSavesOut.isEmpty() ? settingsSavesOut.takeFirst() : nullptr;
    PluginSettingsSent sent;
    if (command == "Set_Plugin_Settings") {
        QList<PluginSettingsSent>& out = pluginSettingsOut[server];
        if (!out.isEmpty())
            sent = out.takeFirst();
        if (out.isEmpty())
            pluginSettingsOut.remove(server);
    }
    if (in.status() != QDataStream::Ok || (why.isEmpty() && refused.isEmpty()))
        return;
    if (!why.isEmpty() && page)
        keepRefusedSettings(page);
    const QString title = command == "Set_Plugin_Settings" ? tr("Settings of %1").arg(QString::fromUtf8(server))
                                                           : tr("Server settings");
    const QString text = !why.isEmpty() ? tr("The settings were not saved: %1.").arg(ServerTexts::show(why))
                                        : tr("Saved, except the keys the supervisor keeps to itself: %1.")
                                              .arg(refused.join(QLatin1String(", ")));
    statusBar()->showMessage(text);
    // A refused server's editor comes back with the edits, on the read they were made on.
    const bool reopen = !why.isEmpty() && !sent.read.isEmpty();
    // After the reader returns: the box must not hold up pings.
    QTimer::singleShot(0, this, [this, title, text, reopen, server, sent] {
        ClientPrompter::active()->warning(this, title, text);
        if (reopen)
            editPluginSettings(server, sent.read, sent.edits);
    });
}
