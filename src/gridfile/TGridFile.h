#pragma once

#include "TFileStore.h"
#include "TGameGrid.h"

#include <QString>
#include <QStringView>

#include <optional>

class TIniDocument;

// The grid file: the 25 cell keys of section "Grid", the rule by which a
// cell's value reads on, and the file read and written as an INI document.
// The game loads and saves a grid by file name only; the document stays
// here.
class TGridFile
{
public:
    // "row,column" in decimal: "0,0" … "4,4".
    static QString CellKey(int row, int column);

    // The value of a well-formed integer: an optional "+" or "-", then
    // decimal digits within −2147483648 … 2147483647, or one of the prefixes
    // "$", "x", "X", "0x", "0X" and hexadecimal digits below 2^32; nothing
    // else, nothing after. nullopt for every other text.
    static std::optional<qint64> WellFormedInteger(QStringView text);

    // A cell is on when its value is a well-formed integer other than zero.
    static bool IsOnValue(QStringView value);

    // The cells as the document holds them: the first section matching
    // "Grid", in it the first entry matching the cell's key; off by default.
    static TGameGrid ReadGrid(const TIniDocument &document);

    // Sets the 25 keys in the first "Grid" section (added at the end when
    // missing): in place where a key exists, at the section's end otherwise.
    static void MergeGrid(TIniDocument &document, const TGameGrid &grid);

    // The file read into a document; an empty document when there is no
    // file of that name. Throws TFailure.
    static TIniDocument ReadDocument(const QString &fileName);

    // The cells of the file; all off when there is no file of that name.
    // Throws TFailure.
    static TGameGrid LoadGrid(const QString &fileName);

    // The grid merged into the file (a new one where there is none) and the
    // file written over, safely: everything else in it stays. Throws
    // TFailure.
    // Given seen, only over that file as seen (see TFileStore::Rewrite).
    static void SaveGrid(const QString &fileName, const TGameGrid &grid,
                         const std::optional<TFileSeen> &seen = std::nullopt);

    static constexpr QStringView SectionName = u"Grid";
};
