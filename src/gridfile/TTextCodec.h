#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// The encoding a file's text was read in. The system code page is
// Windows-1252; text read from no file is written in it.
enum class TTextEncoding { CodePage, Utf8, Utf16LE, Utf16BE };

// A file's bytes taken apart by their byte-order mark.
struct TMarkedBytes
{
    TTextEncoding Encoding = TTextEncoding::CodePage;
    QByteArrayView Text; // the bytes after the mark
    // A UTF-16 text of an odd length ends in a byte that is no whole code
    // unit; it is kept to be written back after the text, so that no byte of
    // the user's file is lost or changed.
    std::optional<char> OddByte;
};

// Reads text in the form its byte-order mark names and writes it back in
// that same form: UTF-8 and UTF-16 with their marks, or Windows-1252 without
// one, whose five undefined bytes (81, 8D, 8F, 90, 9D hex) read as the
// control characters of the same code so that every byte comes back as
// itself. Unpaired UTF-16 surrogates pass through UTF-16 unchanged.
class TTextCodec
{
public:
    // EF BB BF is UTF-8, FF FE UTF-16 little-endian, FE FF big-endian,
    // tested in that order; anything else is the code page.
    static TMarkedBytes Split(QByteArrayView bytes);

    // The text of the bytes after the mark, with room for one character
    // more, so that a reader can end the last line without copying it all.
    // Throws TFailure when the mark is UTF-8's and the rest is not
    // well-formed UTF-8.
    static QString Decode(const TMarkedBytes &marked);

    // Code-page bytes into characters at out: parsers read code-page files
    // byte by byte and decode only the runs they keep.
    static void DecodeCodePage(QByteArrayView bytes, QChar *out);

    // Mark, text, odd byte. Characters the code page lacks are written as
    // "?"; an unpaired surrogate in UTF-8 as U+FFFD.
    static QByteArray Encode(QStringView text, TTextEncoding encoding, std::optional<char> oddByte = std::nullopt);
};

// Writes text piece by piece into one buffer: Count the pieces first, so
// that the buffer is allocated once, then Put them in the same order.
class TTextEncoder
{
public:
    explicit TTextEncoder(TTextEncoding encoding);

    // The byte-order mark, empty for the code page.
    QByteArrayView Mark() const;
    qsizetype Count(QStringView text) const;
    // Writes at out, which has room for Count(text) bytes; returns the end.
    char *Put(char *out, QStringView text) const;
    // The same for text whose lines end in LF, each written with CR LF.
    qsizetype CountCrLf(QStringView text) const;
    char *PutCrLf(char *out, QStringView text) const;

private:
    template <bool CrLf>
    char *Write(char *out, QStringView text) const;

    TTextEncoding FEncoding;
};
