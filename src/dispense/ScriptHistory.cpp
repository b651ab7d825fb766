/*
 * Shows a script's recorded history in a modal dialog with one top-level row per entry that the
 * dispensing log returns for the script: its time, what happened, who did it and whether it was
 * sealed. Each recorded change sits as a child row under its entry. Entries that are not sealed
 * are marked in red in the last column, and the note under the list is worded by whether any such
 * entry appeared.
 */
#include "dispense/ScriptHistory.h"

#include "data/Connection.h"
#include "data/DispensingLog.h"
#include "forms/BaseForms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane {

void ShowScriptHistory(QWidget *parent, SqliteConnection &connection, long long scriptId)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ScriptHistory"));
    dialog.setWindowTitle(QStringLiteral("History of Script %1").arg(scriptId));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("HistoryList"));
    tree->setHeaderLabels({QStringLiteral("When (UTC)"), QStringLiteral("What"),
                           QStringLiteral("Who"), QStringLiteral("Recorded")});
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    // Set by any unsealed entry; it picks which of the two notes shows under the list.
    bool outside = false;
    for (const dispensinglog::HistoryEntry &entry :
         dispensinglog::scriptHistory(connection.handle(), scriptId)) {
        auto *item =
            new QTreeWidgetItem(tree, {entry.when, entry.what, entry.who,
                                       entry.sealed ? QStringLiteral("Sealed")
                                                    : QStringLiteral("Outside the program")});
        if (!entry.sealed) {
            outside = true;
            // Column 3 is "Recorded", so only the seal text turns red, not the whole row.
            item->setForeground(3, QColor(0xb0, 0x00, 0x20));
        }
        for (const QString &change : entry.changes)
            new QTreeWidgetItem(item, {QString(), change});
        // Each entry opens expanded, so its changes show without a click.
        item->setExpanded(true);
    }
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *note =
        new QLabel(outside ? QStringLiteral("Changes marked \"Outside the program\" were made with "
                                            "another tool.")
                           : QStringLiteral("Every change shown was made and sealed by Corvane."),
                   &dialog);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(tree, 1);
    layout->addWidget(note);
    layout->addWidget(buttons);
    dialog.resize(720, 420);
    tree->setFocus();
    // The last entry in the log's order becomes current; an empty history leaves no current row.
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
    ExecModal(dialog);
}

} // namespace corvane
