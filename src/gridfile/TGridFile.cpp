/*
 * Translates between the 25 cells of a grid and the text values of an INI section, and moves that
 * section from and to a file. Loading goes from TFileStore's bytes through a TIniDocument to
 * ReadGrid, which takes a cell as on by the integer rule. Saving runs inside TFileStore::Rewrite,
 * where the grid is merged into the document just read from the file. Reading and merging share
 * one key order, that of the cell numbers, so cell n belongs to index n - 1 in each list.
 */
#include "TGridFile.h"

#include "TFileStore.h"
#include "TIniDocument.h"

QString TGridFile::CellKey(int row, int column)
{
    return QString::number(row) + u',' + QString::number(column);
}

std::optional<qint64> TGridFile::WellFormedInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    // The sign comes before a prefix too, so "-$10" gives -16.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const QStringView rest = text.sliced(i);
    // Stays -1 for decimal text, else it is the length of the prefix to skip.
    qsizetype digitsStart = -1;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        digitsStart = 1;
    else if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        digitsStart = 2;

    // The value is kept no higher than a limit past which the answer is out
    // of range anyway, so any number of digits can be read.
    if (digitsStart >= 0) {
        const QStringView digits = rest.sliced(digitsStart);
        if (digits.isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (QChar c : digits) {
            const char16_t u = c.unicode();
            int d;
            if (u >= u'0' && u <= u'9')
                d = u - u'0';
            else if (u >= u'a' && u <= u'f')
                d = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                d = u - u'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + d;
            // Checked after each digit, so value is below 2^32 before the next step and times 16
            // cannot overflow. "$FFFFFFFF" gives 4294967295, not -1, and "$100000000" gives
            // nullopt.
            if (value >= (qint64(1) << 32))
                return std::nullopt;
        }
        return negative ? -value : value;
    }
    if (rest.isEmpty())
        return std::nullopt;
    // The largest magnitude allowed: 2147483648 is accepted only after a minus. The value is built
    // up without its sign, in 64 bits, so one digit past the limit still fits.
    const qint64 limit = negative ? qint64(2147483648) : qint64(2147483647);
    qint64 value = 0;
    for (QChar c : rest) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return negative ? -value : value;
}

bool TGridFile::IsOnValue(QStringView value)
{
    const std::optional<qint64> number = WellFormedInteger(value);
    // "2" and "-1" are on; "000", "-0", "$0" and text that is no integer are off.
    return number && *number != 0;
}

namespace {

// The 25 cell keys, row by row and within a row by column.
QList<QString> CellKeys()
{
    QList<QString> keys;
    for (int row = 0; row < GridSize; ++row)
        for (int column = 0; column < GridSize; ++column)
            keys.append(TGridFile::CellKey(row, column));
    return keys;
}

QList<QStringView> Views(const QList<QString> &texts)
{
    // The views point into the strings of texts, so the caller must keep that list alive and
    // unchanged while using them.
    return QList<QStringView>(texts.begin(), texts.end());
}

} // namespace

TGameGrid TGridFile::ReadGrid(const TIniDocument &document)
{
    TGameGrid grid{};
    const QList<QString> keys = CellKeys();
    const QList<std::optional<QStringView>> values = document.FindValues(SectionName, Views(keys));
    // Cell 8 is row 1, column 2, and takes values[7], found under the key "1,2". A missing section
    // leaves every value nullopt, so the grid is all off.
    for (int cell = 1; cell <= CellCount; ++cell)
        grid[CellRow(cell)][CellColumn(cell)] = values[cell - 1] && IsOnValue(*values[cell - 1]);
    return grid;
}

void TGridFile::MergeGrid(TIniDocument &document, const TGameGrid &grid)
{
    const QList<QString> keys = CellKeys();
    QList<QStringView> values;
    // Each cell is written as "1" or "0", so a value such as "$5" that read as on becomes "1". The
    // views are of literals, which outlive the list.
    for (int cell = 1; cell <= CellCount; ++cell)
        values.append(grid[CellRow(cell)][CellColumn(cell)] ? u"1" : u"0");
    // Set in order, row by row and column by column, so the keys the section
    // lacks are added in that order.
    document.SetValues(SectionName, Views(keys), values);
}

TIniDocument TGridFile::ReadDocument(const QString &fileName)
{
    const std::optional<QByteArray> bytes = TFileStore::ReadAll(fileName);
    if (!bytes)
        return TIniDocument();
    return TIniDocument::FromBytes(*bytes);
}

TGameGrid TGridFile::LoadGrid(const QString &fileName)
{
    return ReadGrid(ReadDocument(fileName));
}

void TGridFile::SaveGrid(const QString &fileName, const TGameGrid &grid, const std::optional<TFileSeen> &seen)
{
    TFileStore::Rewrite(fileName, [&grid](std::optional<QByteArray> old) {
        // The merge starts from the file's content at the time of saving, not from what an earlier
        // load saw.
        TIniDocument document = old ? TIniDocument::FromBytes(*old) : TIniDocument();
        // The document holds its own decoded text, so the old bytes can be freed before ToBytes()
        // allocates the new ones.
        old.reset();
        MergeGrid(document, grid);
        return document.ToBytes();
    }, seen);
}
