// The active-users table: filling it from "ActiveConnectionList", forcing a user off and sending a
// user a message.

#include "admin/Morvane/mwmorvane.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "admin/Morvane/mwmorvaneform.h"
#include "common/clientprompter.h"
#include "common/records.h"
#include "renewal/renewal.h"

void mwMorvane::fillActiveUsers(const QByteArray& data)
{
    const QString own = Renewal::getFromVersionINI(QStringLiteral("revision"), tr("Unknown"), appDir);
    QDataStream in(data);
    in.setVersion(Gateway::StreamVersion);
    MobData record;
    QMap<QString, QString> hosts;
    QMap<QString, QString> versions;
    in >> record >> hosts >> versions;
    if (in.status() != QDataStream::Ok) {
        qWarning("Morvane: malformed \"ActiveConnectionList\" (%d hosts read); the table is kept", hosts.size());
        return;
    }
    usersModel->removeRows(0, usersModel->rowCount());
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
        const QString version = versions.value(it.key(), tr("Unknown"));
        auto* versionItem = new QStandardItem(version);
        if (version != own)
            versionItem->setBackground(QColor(QStringLiteral("yellow")));
        usersModel->appendRow({new QStandardItem(it.key()), new QStandardItem(it.value()), versionItem});
        usersModel->setHeaderData(0, Qt::Horizontal, tr("User"));
        usersModel->setHeaderData(1, Qt::Horizontal, tr("Host"));
        usersModel->setHeaderData(2, Qt::Horizontal, tr("Version"));
        usersModel->sort(0, Qt::AscendingOrder);
    }
}

void mwMorvane::fitActiveUsersDock()
{
    usersFitDue = false;
    QTableView* table = ui->tableView;
    const auto* view = static_cast<const QAbstractItemView*>(table);
    int width = 2 * table->frameWidth() + table->verticalHeader()->sizeHint().width();
    for (int c = 0; c < usersModel->columnCount(); ++c)
        width += qMax(view->sizeHintForColumn(c), table->horizontalHeader()->sectionSizeHint(c));
    if (table->verticalScrollBar()->isVisible())
        width += table->verticalScrollBar()->width();
    const QMargins margins = ui->dockWidgetContents->layout()->contentsMargins();
    width += margins.left() + margins.right();
    // Never narrowed here: the administrator may have widened it himself.
    const int wanted = qMin(width, this->width() * 2 / 3);
    if (ui->dockWidget_2->width() < wanted)
        resizeDocks({ui->dockWidget_2}, {wanted}, Qt::Horizontal);
}

QString mwMorvane::selectedUserHost() const
{
    const QModelIndexList rows = ui->tableView->selectionModel()
        ? ui->tableView->selectionModel()->selectedRows()
        : QModelIndexList();
    if (rows.isEmpty())
        return QString();
    return usersModel->index(rows.first().row(), 1).data(Qt::DisplayRole).toString();
}

void mwMorvane::onDisconnectUser()
{
    const QString host = selectedUserHost();
    if (host.isEmpty())
        return;
    sendCommandMessageData("DisconnectUser", host.toUtf8(), QByteArray());
}

void mwMorvane::onSentMessageToUser()
{
    // Taken before the dialog: a fresh list may replace the rows while it is open.
    const QString host = selectedUserHost();
    if (host.isEmpty())
        return;
    QDialog dialog;
    dialog.setModal(true);
    dialog.setWindowTitle(tr("Enter the message to user"));
    auto* icon = new QLabel(&dialog);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
    icon->setFixedSize(size, size);
    auto* left = new QVBoxLayout;
    left->addWidget(icon);
    left->addItem(new QSpacerItem(size, 200, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    auto* editor = new QTextEdit(&dialog);
    editor->setObjectName(QStringLiteral("messageEditor"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Enter the message to user"), &dialog));
    right->addWidget(editor);
    right->addWidget(buttons);
    auto* row = new QHBoxLayout(&dialog);
    row->addLayout(left);
    row->addLayout(right);
    if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
        return;
    sendCommandMessageData("MessageToUserFromAdmin", host.toUtf8(), editor->toPlainText().toUtf8());
}
