/*
 * Puts the outcome of a press or command, and the state of the board, into short English sentences
 * meant to be spoken. An event's text draws only on the facts stored with it, while the board
 * texts read the grid they are given.
 */
#include "GameNews.h"

#include <QStringList>

QString TGameNews::Text() const
{
    QString what;
    switch (Kind) {
    case TKind::Press:
        what = Lit ? QStringLiteral("On") : QStringLiteral("Off");
        break;
    case TKind::NewGame:
        what = QStringLiteral("New game");
        break;
    case TKind::Cleared:
        what = QStringLiteral("Grid cleared");
        break;
    case TKind::Loaded:
        what = QStringLiteral("Grid loaded");
        break;
    }
    // LitCount is the field here, hiding the function of that name, so whoever fills the struct
    // must count first.
    return QStringLiteral("%1, %2 lit.").arg(what).arg(LitCount);
}

QString BoardText(const TGameGrid &grid)
{
    QStringList rows;
    for (int row = 0; row < GridSize; ++row) {
        QStringList columns;
        for (int column = 0; column < GridSize; ++column)
            if (grid[row][column])
                columns.append(QString::number(column + 1));
        QString lit;
        // The empty case comes first because constFirst and constLast need an element. Columns 1,
        // 2 and 4 give "1, 2 and 4".
        if (columns.isEmpty())
            lit = QStringLiteral("none");
        else if (columns.size() == GridSize)
            lit = QStringLiteral("all");
        else if (columns.size() == 1)
            lit = columns.constFirst();
        else
            lit = columns.mid(0, columns.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
                  + columns.constLast();
        rows.append(QStringLiteral("Row %1, %2.").arg(row + 1).arg(lit));
    }
    return rows.join(QLatin1Char(' '));
}

QString BoardText(const TGameGrid &grid, const QString &movesText, const QString &timeText)
{
    // One arg call fills all three places in a single pass, so a percent sign in a passed text
    // stays as it is.
    return QStringLiteral("%1 %2, %3.").arg(BoardText(grid), movesText, timeText);
}

int LitCount(const TGameGrid &grid)
{
    int count = 0;
    // A lit cell adds 1 and a dark one 0, as bool converts to int.
    for (const auto &row : grid)
        for (bool on : row)
            count += on;
    return count;
}
