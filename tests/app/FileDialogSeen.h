#pragma once

// What a player reads in an open file dialog of Qt's own, and whether its
// columns show their texts whole; shared by the offscreen tests and those
// under the desktops' platform themes.
#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <QTreeView>

// The texts in reading order, without the marks of access keys (which a
// platform theme may add to buttons): title, labels, buttons (a tool button
// by its tool tip), column headers, context-menu entries, sidebar places.
// Empty when the dialog shows none of its own widgets.
inline QStringList FileDialogTexts(const QFileDialog *dialog)
{
    const auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || !dialog->isVisible())
        return {};
    QStringList texts{QStringLiteral("title ") + dialog->windowTitle()};
    const auto labels = dialog->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        if (label->isVisible())
            texts.append(QStringLiteral("label ") + label->text());
    const auto buttons = dialog->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons)
        if (button->isVisible())
            texts.append(QStringLiteral("button ") + (button->text().isEmpty() ? button->toolTip() : button->text()));
    for (int column = 0; column < view->model()->columnCount(); ++column)
        texts.append(QStringLiteral("column ") + view->model()->headerData(column, Qt::Horizontal).toString());
    const auto actions = dialog->findChildren<QAction *>();
    for (const QAction *action : actions)
        if (!action->text().isEmpty())
            texts.append(QStringLiteral("entry ") + action->text());
    if (const auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar")))
        texts.append(QStringLiteral("place ") + sidebar->model()->index(0, 0).data().toString());
    for (QString &text : texts)
        text.remove(QLatin1Char('&'));
    return texts;
}

// The detail columns too narrow for their header or for a text in them, and
// the places beside them. The names may be elided; they have all the room left.
inline QStringList CutColumns(const QFileDialog *dialog)
{
    const auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return {QStringLiteral("no detail view")};
    QStringList cut;
    const QHeaderView *header = view->header();
    for (int column = 0; column < header->count(); ++column) {
        int needed = header->sectionSizeHint(column);
        if (column > 0)
            needed = qMax(needed, static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column));
        if (!header->isSectionHidden(column) && header->sectionSize(column) < needed)
            cut.append(QStringLiteral("%1: %2 < %3").arg(view->model()->headerData(column, Qt::Horizontal).toString())
                           .arg(header->sectionSize(column)).arg(needed));
    }
    if (header->sectionPosition(header->count() - 1) + header->sectionSize(header->count() - 1) > view->viewport()->width())
        cut.append(QStringLiteral("columns wider than the view"));
    if (const auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"))) {
        const int needed = static_cast<const QAbstractItemView *>(sidebar)->sizeHintForColumn(0);
        if (sidebar->viewport()->width() < needed)
            cut.append(QStringLiteral("places: %1 < %2").arg(sidebar->viewport()->width()).arg(needed));
    }
    return cut;
}

// Whether the whole dialog, frame included, lies on its screen's work area.
inline bool FitsScreen(const QFileDialog *dialog)
{
    return dialog->screen()->availableGeometry().contains(dialog->frameGeometry());
}

// The two commands that open a file dialog, by their keys, as a test's rows.
inline void AddFileDialogRows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("forSaving");
    QTest::newRow("Load grid...") << int(Qt::Key_O) << false;
    QTest::newRow("Save grid...") << int(Qt::Key_S) << true;
}

inline QStringList ExpectedFileDialogTexts(bool forSaving)
{
    return {
        forSaving ? QStringLiteral("title Speichern unter") : QStringLiteral("title Öffnen"),
        "label Suchen in:", "label Dateiname:", "label Dateien des Typs:",
        "button Zurück", "button Vorwärts", "button Übergeordnetes Verzeichnis", "button Neuen Ordner erstellen",
        "button Liste", "button Details",
        forSaving ? QStringLiteral("button Speichern") : QStringLiteral("button Öffnen"), "button Abbrechen",
        "column Name", "column Größe", "column Typ", "column Änderungsdatum",
        "entry Anzeigen Größe", "entry Anzeigen Typ", "entry Anzeigen Änderungsdatum",
        "entry Umbenennen", "entry Löschen", "entry Versteckte Dateien anzeigen", "entry Neues Verzeichnis",
        "place Computer",
    };
}
