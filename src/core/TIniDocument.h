#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The text encoding a document's file was read in (Part 1.4). The system
// code page is Windows-1252; a document for which no file was read has None
// and is written in the system code page.
enum class TTextEncoding { None, CodePage, Utf8, Utf16LE, Utf16BE };

// A line of a section: a key with a value, or a bare entry (a line without
// "=") whose whole text is its key and which is written back as it was read.
struct TIniEntry
{
    QString Key;
    QString Value;
    bool Bare = false;

    bool operator==(const TIniEntry &) const = default;
};

// A named, ordered list of entries. Lookups compare keys after full Unicode
// upper-casing and find the first match; they take constant time on average,
// the index being built once, lazily, as far as the entries go.
class TIniSection
{
public:
    explicit TIniSection(const QString &name = QString()) : FName(name) {}

    const QString &Name() const { return FName; }
    const QList<TIniEntry> &Entries() const { return FEntries; }

    // The first entry whose key matches, or -1.
    qsizetype IndexOf(QStringView key) const;
    const TIniEntry *Find(QStringView key) const;

    void Append(const TIniEntry &entry) { FEntries.append(entry); }
    // Gives the first entry whose key matches the value, in its place and with
    // the text of its key (a bare entry becomes one with a value), or adds the
    // entry at the end.
    void SetValue(const QString &key, const QString &value);

    bool operator==(const TIniSection &other) const
    {
        return FName == other.FName && FEntries == other.FEntries;
    }

private:
    QString FName;
    QList<TIniEntry> FEntries;
    // Upper-cased key → first index + 1; covers FEntries[0, FIndexed).
    mutable QHash<QString, qsizetype> FIndex;
    mutable qsizetype FIndexed = 0;
};

// The text of an INI file while it is read or written: sections, their
// entries and the encoding the file was read in, by the rules of Part 1.4.
class TIniDocument
{
public:
    // Reads the bytes of a file (Part 1.4 "Reading a file into an INI
    // document", steps 3 to 5). Throws TFailure when the bytes begin with
    // the UTF-8 mark and the rest is not valid UTF-8.
    static TIniDocument FromBytes(QByteArrayView bytes);

    // The bytes of the file (Part 1.4 "Writing an INI document to its
    // file", steps 1 to 3): CR LF line ends, one empty line after each
    // section, the remembered encoding with its mark.
    QByteArray ToBytes() const;

    TTextEncoding Encoding() const { return FEncoding; }
    const QList<TIniSection> &Sections() const { return FSections; }

    // The first section whose name matches, or nullptr.
    const TIniSection *FindSection(QStringView name) const;
    // The first section whose name matches, added at the end when there is none.
    TIniSection &SectionForWriting(const QString &name);

    // A UTF-16 file of an odd length ends in a byte that is no whole code
    // unit. It is kept here and written back after the text, so that no byte
    // of the user's file is lost or changed.
    std::optional<char> OddTrailingByte() const { return FOddTrailingByte; }

    bool operator==(const TIniDocument &other) const
    {
        return FEncoding == other.FEncoding && FSections == other.FSections
            && FOddTrailingByte == other.FOddTrailingByte;
    }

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
    void ParseText(QStringView text);
    void AppendText(QString &out) const;

    TTextEncoding FEncoding = TTextEncoding::None;
    QList<TIniSection> FSections;
    std::optional<char> FOddTrailingByte;
    // Upper-cased section name → index of the first section of that name.
    QHash<QString, qsizetype> FSectionIndex;
};
