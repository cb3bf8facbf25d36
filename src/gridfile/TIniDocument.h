#pragma once

#include "TTextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The text of an INI file while it is read or written: ordered sections,
// each with a name and ordered entries (a key with a value, or a bare line
// without "=" written back as it was read), and the encoding the file was
// read in.
//
// Names of sections and keys are compared after full Unicode upper-casing
// ("ß" matches "SS"); a lookup finds the first section, and in it the first
// entry, whose name matches, and a name keeps the letters it was first read
// with.
//
// Reading, looking up and writing take time linear in the file's size, and
// memory a small multiple of it whatever the file holds: the document is
// one buffer of lines as they will be written, a header that repeats the
// one before it is dropped with its lines as it is read, and one that
// repeats an earlier header in a check made whenever as many headers wait
// for it as sections were kept.
class TIniDocument
{
public:
    // Throws TFailure when the bytes begin with the UTF-8 mark and the rest
    // is not valid UTF-8.
    static TIniDocument FromBytes(QByteArrayView bytes);

    // Each section as "[" name "]", its entries, an empty line; CR LF after
    // every line; in the encoding read, with its mark. A document read from
    // no file is written in the code page.
    QByteArray ToBytes() const;

    // For each key, the value of the first entry matching it in the first
    // section matching `section`; nullopt where there is none or that entry
    // is bare. The views last until the document changes.
    QList<std::optional<QStringView>> FindValues(QStringView section, const QList<QStringView> &keys) const;

    // For each key in order, in the first section matching `section` (added
    // at the end when there is none): the first entry matching the key gets
    // the value, in its place and with the text of its key (a bare entry
    // becomes one with a value); without one, key and value are added at the
    // end of the section. Keys hold no "=" and neither keys nor values a line
    // end: each pair must read back as itself.
    void SetValues(QStringView section, const QList<QStringView> &keys, const QList<QStringView> &values);

private:
    template <typename TSource>
    class TParser;

    // An entry's line in FText: [Begin, End), its "=" at Equals, or -1 for a
    // bare entry.
    struct TEntryLine
    {
        qsizetype Begin = -1;
        qsizetype Equals = -1;
        qsizetype End = -1;
    };

    // A run of FText [From, From + Length), or new Text where From is -1.
    struct TPiece
    {
        qsizetype From;
        qsizetype Length;
        QString Text;
    };

    // FText made of the pieces in their order; returns how much it grew.
    qsizetype Rearrange(const std::vector<TPiece> &pieces);
    qsizetype FindSection(QStringView name) const;
    QStringView SectionName(qsizetype section) const;
    qsizetype SectionEnd(qsizetype section) const;
    QList<TEntryLine> FindEntries(qsizetype section, const QList<QStringView> &keys) const;

    TTextEncoding FEncoding = TTextEncoding::CodePage;
    std::optional<char> FOddByte;
    // Every header and entry as the line it is written as ("[name]",
    // "key=value", a bare line), each ended by LF.
    QString FText;
    // Where each section's header line begins in FText, and its name's length.
    struct TSectionLine
    {
        qsizetype Start;
        qsizetype NameLength;
    };
    std::vector<TSectionLine> FSections;
};
