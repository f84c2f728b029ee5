// Lumo's profile (what a user's layout keeps) and its settings page; the rest of the class is
// in lumo.cpp.

#include "plugins/Lumo/lumo.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "plugins/Lumo/htmlview.h"
#include "plugins/Lumo/lumo_p.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/vectormap.h"

using NSMap::TMainWidget;
using NSMap::TMapControl;

// Flattens the layout into text values under keys that start with Name(); the second view of the
// first window keeps its scale under Name()/index1_0/Map_1/Scale. Load_Profile spells out the same
// keys, so a key renamed here must be renamed there too.
QMap<QString, QByteArray> Lumo::profileEntries()
{
    const QString n = Name();
    QMap<QString, QByteArray> map;
    map.insert(n + QStringLiteral("/CountWidgets"), QByteArray::number(lMainWidgets.size()));
    for (int i = 0; i < lMainWidgets.size(); ++i) {
        TMainWidget* mw = lMainWidgets.at(i);
        const QString w = n + QStringLiteral("/index1_%1").arg(i);
        // A null window still gets an entry, so later windows keep their index. Load_Profile does
        // not accept a count of 0 and leaves the views of that window as they are.
        if (!mw) {
            map.insert(w + QStringLiteral("/CountMaps"), "0");
            continue;
        }
        map.insert(w + QStringLiteral("/CountMaps"), QByteArray::number(mw->views.size()));
        for (int j = 0; j < mw->views.size(); ++j) {
            TMapControl* v = mw->views.at(j);
            const QString stem = w + QStringLiteral("/Map_%1").arg(j);
            int x = 0, y = 0;
            v->GetMapCoordinate(x, y);
            map.insert(stem + QStringLiteral("/Scale"), QByteArray::number(v->scale));
            map.insert(stem + QStringLiteral("/X"), QByteArray::number(x));
            map.insert(stem + QStringLiteral("/Y"), QByteArray::number(y));
        }
        // A set homeParent marks a detached window; Load_Profile sets it when it detaches one.
        map.insert(w + QStringLiteral("/IsIndividual"), mw->homeParent ? "1" : "0");
        QRect r;
        bool maximised = false;
        QPoint pos;
        if (QWidget* c = LumoDetail::containerOf(mw)) {
            r = c->geometry();
            maximised = c->isMaximized();
            pos = maximised ? c->frameGeometry().topLeft() : r.topLeft();
        }
        // Five fields: left, top, width, height and the maximised flag, such as 100,50,800,600,0.
        // A maximised window stores the corner of its frame, and a window without a container
        // stores 0,0,0,0,0.
        map.insert(w + QStringLiteral("/IndRect"), QStringLiteral("%0,%1,%2,%3,%4")
                                                       .arg(pos.x())
                                                       .arg(pos.y())
                                                       .arg(r.width())
                                                       .arg(r.height())
                                                       .arg(maximised ? 1 : 0)
                                                       .toUtf8());
        // One flag for the whole window, read from its active view; on loading, each view of the
        // window gets it.
        map.insert(w + QStringLiteral("/IsWeb"), (mw->active && mw->active->bWebMap) ? "1" : "0");
    }
    // The layer level is stored once per profile, from the last view of the last window, and is 0
    // when there is no such view.
    int level = 0;
    if (!lMainWidgets.isEmpty() && lMainWidgets.last() && !lMainWidgets.last()->views.isEmpty())
        level = lMainWidgets.last()->views.last()->layersLevel;
    map.insert(n + QStringLiteral("/LayersVisibleLevel"), QByteArray::number(level));
    return map;
}

// Sends the layout as one serialised map through the kernel's connection. Without a kernel or a
// connection nothing is sent, but the detached windows are still closed.
void Lumo::closeEvent(QCloseEvent* event)
{
    Q_UNUSED(event);
    const QMap<QString, QByteArray> map = profileEntries();
    connection = kernel ? kernel->GetConnectionInterface() : nullptr;
    if (connection) {
        QByteArray data;
        {
            // The stream format follows its version, so the version is pinned and a reader has to
            // set the same one.
            QDataStream out(&data, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5); // stream version 11
            out << map;
        }
        QByteArray receiver("Profilekeep1"), command("Save_profile");
        connection->SetCommand(receiver, command, data, this);
    }
    // Hidden, not dropped: they are no longer the host's children, so they go with the plug-in.
    for (const QPointer<QWidget>& c : qAsConst(individualWindows))
        if (c)
            c->close();
}

// Puts a saved layout onto windows that already exist; it creates none. A window first gets its
// number of views, then each view its scale and centre, and last the window is detached if it was
// saved that way.
void Lumo::Load_Profile()
{
    if (!profile)
        return;
    // Asked only when a profile is there, so a call without one does not reach take().
    if (!profileOnce.take(kernel))
        return;
    const QString n = Name();
    // toInt gives 0 for a missing key or text that is no number, so a missing flag reads as off.
    // For scale and centre, contains() is asked first.
    auto value = [this](const QString& key) { return profile->value(key).toInt(); };
    const int level = value(n + QStringLiteral("/LayersVisibleLevel"));
    if (!profile->contains(n + QStringLiteral("/CountWidgets")))
        return;
    const int count = value(n + QStringLiteral("/CountWidgets"));
    if (count <= 0)
        return;
    // These live across both loops, so a view whose key is missing takes the value of the view
    // before it: with Map_0 at 5000 and no Scale for Map_1, both open at 5000.
    int scale = 10000, x = 0, y = 0;
    // With three windows saved and two open, only the first two are restored.
    for (int i = 0; i < count && i < lMainWidgets.size(); ++i) {
        TMainWidget* mw = lMainWidgets.at(i);
        if (!mw)
            continue;
        const QString w = n + QStringLiteral("/index1_%1").arg(i);
        const bool web = value(w + QStringLiteral("/IsWeb")) != 0;
        // Only counts a window can show; a damaged profile keeps the window as it is.
        const int c = value(w + QStringLiteral("/CountMaps"));
        // Seven is left out because SetCountWndMaps has no layout for it and would hide all the
        // views.
        if ((c >= 1 && c <= 6) || c == 8 || c == 9)
            mw->SetCountWndMaps(c);
        for (int j = 0; j < mw->views.size(); ++j) {
            TMapControl* v = mw->views.at(j);
            const QString stem = w + QStringLiteral("/Map_%1").arg(j);
            if (profile->contains(stem + QStringLiteral("/Scale"))) {
                scale = value(stem + QStringLiteral("/Scale"));
                if (scale < 1 || scale > 40000000)
                    scale = 10000;
            }
            if (profile->contains(stem + QStringLiteral("/X")))
                x = value(stem + QStringLiteral("/X"));
            if (profile->contains(stem + QStringLiteral("/Y")))
                y = value(stem + QStringLiteral("/Y"));
            v->setWebMode(web);
            v->layersLevel = level;
            if (web)
                v->webView->update();
            else
                v->update();
            v->ReloadMap();
            v->ReDraw();
            v->SetScale(scale, false);
            v->SetMapCoordinate(x, y, true);
            // A centre that does not move redraws nothing: the picture must follow the new scale.
            v->ReDraw();
        }
        // A window that is already detached is passed over, so it does not enter individualWindows
        // twice.
        if (value(w + QStringLiteral("/IsIndividual")) != 0 && !mw->homeParent) {
            QWidget* c = LumoDetail::containerOf(mw);
            if (!c)
                continue;
            // Must be read before setParent below clears it.
            mw->homeParent = c->parentWidget();
            individualWindows.append(c);
            // Makes the container a top-level window with the flags it had. Qt hides a widget when
            // its parent changes, so it has to be shown again below.
            c->setParent(nullptr, c->windowFlags());
            watchSeparate(c);
            actIndividual->setChecked(true);
            const QStringList parts = QString::fromUtf8(profile->value(w + QStringLiteral("/IndRect"))).split(QLatin1Char(','));
            if (parts.size() >= 5) {
                const int rx = parts[0].toInt(), ry = parts[1].toInt(), rw = parts[2].toInt(), rh = parts[3].toInt();
                if (parts[4].toInt() == 0) {
                    c->setGeometry(rx, ry, rw, rh);
                    c->showNormal();
                } else {
                    // The saved corner puts the window on the screen where it is to be maximised.
                    // A maximised frame can start just outside that screen, so the normal
                    // rectangle is set 20 pixels further in: a corner at 1912,-8 gives 1932,12.
                    c->move(rx, ry);
                    c->setGeometry(rx + 20, ry + 20, 100, 100);
                    c->showMaximized();
                }
            } else {
                c->hide();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Settings page.

QWidget* Lumo::GetOptionWidget()
{
    auto* page = new QWidget;
    page->setObjectName(tr("Map"));
    // The other settings methods test this pointer before they touch the fields, which exist only
    // after this method has run.
    optionPage = page;
    auto* source = new QGroupBox(tr("Source"), page);
    auto* form = new QFormLayout(source);
    cbSqlMap = new QCheckBox(tr("Sql map"), source);
    form->addRow(cbSqlMap);
    cmbDriver = new QComboBox(source);
    // The order counts: ReadSettings, SaveSettings and SetVisibleFildsOnOptionWidget take index 1
    // for sqlite3 and any other index for the server driver. The index decides what is saved, not
    // the item text.
    cmbDriver->addItems({QStringLiteral("posgres"), QStringLiteral("sqlite3")});
    form->addRow(tr("Sql driver"), cmbDriver);
    edHost = new QLineEdit(source);
    form->addRow(tr("Sql host"), edHost);
    spPort = new QSpinBox(source);
    spPort->setMinimum(1);
    spPort->setMaximum(65535);
    form->addRow(tr("Sql port"), spPort);
    edLogin = new QLineEdit(source);
    form->addRow(tr("Sql login"), edLogin);
    edPassword = new QLineEdit(source);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Sql password"), edPassword);
    edBaseName = new QLineEdit(source);
    form->addRow(tr("Sql base name"), edBaseName);
    auto* pathRow = new QHBoxLayout;
    edPath = new QLineEdit(source);
    btnPath = new QPushButton(tr("..."), source);
    pathRow->addWidget(edPath);
    pathRow->addWidget(btnPath);
    form->addRow(tr("Path to map"), pathRow);
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(spPort), static_cast<QWidget*>(edLogin),
                       static_cast<QWidget*>(edPassword), static_cast<QWidget*>(edBaseName)})
        w->setMaximumWidth(85);
    edPath->setMaximumWidth(250);
    btnPath->setMaximumWidth(30);

    auto* paint = new QGroupBox(tr("Paint settings"), page);
    auto* pform = new QFormLayout(paint);
    cbSmooth = new QCheckBox(tr("Enable smooth"), paint);
    cbToolTips = new QCheckBox(tr("Show tooltips"), paint);
    pform->addRow(cbSmooth);
    pform->addRow(cbToolTips);

    btnOk = new QPushButton(tr("OK"), page);
    btnSave = new QPushButton(tr("Save"), page);
    btnCancel = new QPushButton(tr("Cancel"), page);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(source, 1);
    top->addWidget(paint, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);
    buttons->addStretch(2);
    v->addLayout(top);
    v->addLayout(buttons);

    connect(btnPath, &QPushButton::released, this, &Lumo::OnSelectPathToMapSettings);
    connect(btnOk, &QPushButton::clicked, this, &Lumo::SaveAndCloseSettings);
    connect(btnCancel, &QPushButton::clicked, this, &Lumo::ReadSettings);
    connect(btnSave, &QPushButton::clicked, this, &Lumo::SaveSettings);
    connect(cbSqlMap, &QCheckBox::clicked, this, &Lumo::SetVisibleFildsOnOptionWidget);
    connect(cmbDriver, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Lumo::SetVisibleFildsOnOptionWidget);
    // The fields are filled before SettingsWasChanged is connected below, so the first fill does
    // not count as an edit.
    ReadSettings();
    for (QCheckBox* c : {cbSqlMap, cbSmooth, cbToolTips})
        connect(c, &QCheckBox::clicked, this, &Lumo::SettingsWasChanged);
    connect(cmbDriver, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Lumo::SettingsWasChanged);
    for (QLineEdit* e : {edHost, edLogin, edPassword, edBaseName, edPath})
        connect(e, &QLineEdit::textChanged, this, &Lumo::SettingsWasChanged);
    connect(spPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &Lumo::SettingsWasChanged);
    return page;
}

// Fills the page from the ini file. Cancel runs it too, which drops unsaved edits by reading the
// stored values again.
void Lumo::ReadSettings()
{
    if (!optionPage)
        return;
    QSettings s(LumoDetail::settingsPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    // Empty text, 0 and false in any letter case mean off; all other text means on, even "no".
    auto boolOf = [](const QString& t) {
        return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    };
    cbSqlMap->setChecked(boolOf(s.value(QStringLiteral("LoadFromSql"), QStringLiteral("false")).toString()));
    cmbDriver->setCurrentIndex(s.value(QStringLiteral("SqlDriver"), QStringLiteral("postgres")).toString()
                                       == QLatin1String("sqlite3")
                                   ? 1
                                   : 0);
    edHost->setText(s.value(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1")).toString());
    // Text that is no number becomes 0, which the spin box raises to its minimum of 1.
    spPort->setValue(s.value(QStringLiteral("SqlPort"), QStringLiteral("5432")).toString().toInt());
    edLogin->setText(s.value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString());
    // A missing password is an empty one, never a built-in value.
    edPassword->setText(NSMap::readPassword(s.value(QStringLiteral("SqlPassword"), QString()).toString()));
    edBaseName->setText(s.value(QStringLiteral("BaseName"), QStringLiteral("MapBase")).toString());
    edPath->setText(s.value(QStringLiteral("PathToMap"), QString()).toString());
    s.endGroup();
    s.beginGroup(QStringLiteral("Paint"));
    cbSmooth->setChecked(boolOf(s.value(QStringLiteral("EnableSmooth"), QStringLiteral("false")).toString()));
    cbToolTips->setChecked(boolOf(s.value(QStringLiteral("ShowToolTips"), QStringLiteral("false")).toString()));
    // Must come after the fields are set: setText, setValue and setCurrentIndex emit change
    // signals, which run SettingsWasChanged and enable both buttons again.
    btnCancel->setEnabled(false);
    btnSave->setEnabled(false);
    // Called by hand because setChecked does not emit clicked, the signal this method is connected
    // to.
    SetVisibleFildsOnOptionWidget();
}

// Enables the fields the chosen source needs. Without SQL only the path is open; with SQL and
// sqlite3 the driver and the path are; with the server driver the path closes and host, port,
// login, password and base name open. Closed fields keep their text and are still saved.
void Lumo::SetVisibleFildsOnOptionWidget()
{
    if (!optionPage)
        return;
    const bool sql = cbSqlMap->isChecked();
    const bool sqlite = cmbDriver->currentIndex() == 1;
    cmbDriver->setEnabled(sql);
    edPath->setEnabled(!sql || sqlite);
    btnPath->setEnabled(!sql || sqlite);
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(spPort), static_cast<QWidget*>(edLogin),
                       static_cast<QWidget*>(edPassword), static_cast<QWidget*>(edBaseName)})
        w->setEnabled(sql && !sqlite);
}

// Compares nothing: a value typed and then put back still counts as a change.
void Lumo::SettingsWasChanged()
{
    if (!optionPage)
        return;
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
}

void Lumo::SaveSettings()
{
    if (!optionPage)
        return;
    {
        // QSettings writes its pending values at the latest when it is destroyed. The block ends
        // before the signal below goes out, so a receiver that reads the file finds the new
        // values.
        QSettings s(LumoDetail::settingsPath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("LoadFromSql"), cbSqlMap->isChecked());
        s.setValue(QStringLiteral("SqlDriver"),
                   cmbDriver->currentIndex() == 1 ? QStringLiteral("sqlite3") : QStringLiteral("postgres"));
        s.setValue(QStringLiteral("SqlHostName"), edHost->text());
        s.setValue(QStringLiteral("SqlPort"), spPort->value());
        s.setValue(QStringLiteral("SqlLogin"), edLogin->text());
        // ReadSettings passes the stored text through readPassword, so the two functions have to
        // agree on the format.
        s.setValue(QStringLiteral("SqlPassword"), NSMap::protectPassword(edPassword->text()));
        s.setValue(QStringLiteral("BaseName"), edBaseName->text());
        s.setValue(QStringLiteral("PathToMap"), edPath->text());
        s.endGroup();
        s.beginGroup(QStringLiteral("Paint"));
        s.setValue(QStringLiteral("EnableSmooth"), cbSmooth->isChecked());
        s.setValue(QStringLiteral("ShowToolTips"), cbToolTips->isChecked());
    }
    // quietSave holds back only the message; the values are written and the signal is sent either
    // way.
    if (!quietSave)
        ClientPrompter::active()->warning(optionPage, tr("Need to reboot"),
                                          tr("For the changes to take effect, you must restart the program!"));
    if (kernel && kernel->GetKernelNotifyer())
        emit kernel->GetKernelNotifyer()->OnSettingsChangedSignal();
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
}

void Lumo::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = optionPage;
    // Climbs from the page to its third ancestor and closes that one. With fewer than three
    // ancestors w ends as null and nothing is closed, so the number has to match the depth at
    // which the page is embedded.
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Lumo::OnSelectPathToMapSettings()
{
    if (!optionPage)
        return;
    edPath->setText(QFileDialog::getExistingDirectory(optionPage, tr("Select folder with map"), edPath->text(),
                                                      QFileDialog::ShowDirsOnly));
}

// settingsPath() builds the ini path from this directory on each call, so it has to be set before
// the settings are read or saved.
void Lumo::setApplicationDir(const QString& dir)
{
    NSMap::setAppDir(dir);
}
