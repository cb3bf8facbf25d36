#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The encoding a document's file was read in. The system code page is
// Windows-1252; a document read from no file has None and is written in it.
enum class TTextEncoding { None, CodePage, Utf8, Utf16LE, Utf16BE };

// One line of a section, copied out of a document: a key with a value, or a
// bare entry (a line without "=") whose whole text is its key and which is
// written back as it was read.
struct TIniEntry
{
    QString Key;
    QString Value;
    bool Bare = false;

    bool operator==(const TIniEntry &) const = default;
};

// The text of an INI file while it is read or written: ordered sections,
// each with a name and ordered entries, and the encoding it was read in.
//
// Sections and entries are numbered from 0 in their order. Names of sections
// and keys are compared after full Unicode upper-casing; a lookup finds the
// first match, and a name keeps the letters it was first read with.
//
// Reading and writing take time linear in the file's size, and large files
// must not thrash memory: all text lives in one buffer (the decoded file,
// compacted in place), entries and sections are plain records into it,
// repeated headers are found after the parse by grouping the headers by
// hash, and keys by one pass over a section for all the keys wanted.
class TIniDocument
{
public:
    // Throws TFailure when the bytes begin with the UTF-8 mark and the rest
    // is not valid UTF-8.
    static TIniDocument FromBytes(QByteArrayView bytes);

    // CR LF line ends, one empty line after each section, the remembered
    // encoding with its mark.
    QByteArray ToBytes() const;

    TTextEncoding Encoding() const { return FEncoding; }

    // A UTF-16 file of an odd length ends in a byte that is no whole code
    // unit. It is kept here and written back after the text, so that no byte
    // of the user's file is lost or changed.
    std::optional<char> OddTrailingByte() const { return FOddTrailingByte; }

    qsizetype SectionCount() const { return qsizetype(FSections.size()); }
    QStringView SectionName(qsizetype section) const;
    qsizetype EntryCount(qsizetype section) const { return FSections[size_t(section)].Count; }
    QStringView EntryKey(qsizetype section, qsizetype entry) const;
    QStringView EntryValue(qsizetype section, qsizetype entry) const;
    bool EntryIsBare(qsizetype section, qsizetype entry) const;
    TIniEntry Entry(qsizetype section, qsizetype entry) const;

    // The first section whose name matches, or -1. One pass over the
    // sections, comparing the hashes of their upper-cased names first.
    qsizetype FindSection(QStringView name) const;
    // For each key, the first entry of the section whose key matches, or -1.
    // One pass over the section's entries, however many keys are asked for
    // (meant for a few, such as the 25 cells).
    QList<qsizetype> FindEntries(qsizetype section, const QList<QStringView> &keys) const;
    qsizetype FindEntry(qsizetype section, QStringView key) const;

    // The first section whose name matches, added at the end when there is none.
    qsizetype SectionForWriting(QStringView name);
    // For each key in order: gives the first entry whose key matches the
    // value, in its place and with the text of its key (a bare entry becomes
    // one with a value), or adds the entry at the end of the section. One
    // pass over the section's entries, as FindEntries.
    void SetValues(qsizetype section, const QList<QStringView> &keys, const QList<QStringView> &values);
    void SetValue(qsizetype section, QStringView key, QStringView value);
    // Adds an entry at the end of the section.
    void AppendEntry(qsizetype section, QStringView key, QStringView value, bool bare);

    // Same encoding, same odd byte, same sections with the same names and
    // the same entries.
    bool operator==(const TIniDocument &other) const;

    // How names are compared: both sides upper-cased by the full Unicode case
    // mapping ("ß" becomes "SS"), then compared exactly.
    static QString FoldName(QStringView name);

    // Windows-1252, with the five bytes it leaves undefined (81, 8D, 8F, 90,
    // 9D hex) read as the control characters of the same code, so that every
    // byte comes back as itself. Characters the page lacks are written as "?".
    static QString DecodeCodePage(QByteArrayView bytes);
    static QByteArray EncodeCodePage(QStringView text);

    // Strict UTF-8: nullopt for any ill-formed sequence (overlong forms,
    // surrogates, code points above 10FFFF, cut-off sequences, stray bytes).
    static std::optional<QString> DecodeUtf8Strict(QByteArrayView bytes);

private:
    // An entry's key and value lie one after the other in FText.
    struct TEntryRecord
    {
        qsizetype Pos;
        qsizetype KeyLength;
        qsizetype ValueLength; // -1: a bare entry
    };
    // A section's entries are FEntries[First, First + Count).
    struct TSectionRecord
    {
        qsizetype NamePos;
        qsizetype NameLength;
        qsizetype First;
        qsizetype Count;
        size_t Hash; // of the upper-cased name
    };

    void ParseText(QString &&text);
    template <typename TSource>
    void Parse(const TSource &source, qsizetype size);
    qsizetype AddSection(QStringView name, size_t hash);
    qsizetype FindSectionFolded(QStringView folded, size_t hash) const;
    void AppendRecord(qsizetype section, const QString &key, const QString &value, bool bare);
    const TEntryRecord &Record(qsizetype section, qsizetype entry) const;

    TTextEncoding FEncoding = TTextEncoding::None;
    std::optional<char> FOddTrailingByte;
    QString FText;
    std::vector<TEntryRecord> FEntries;
    std::vector<TSectionRecord> FSections;
};
