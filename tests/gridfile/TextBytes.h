#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// UTF-16 code units as bytes, without a mark. Written by hand so that a test
// can hold unpaired surrogates, which a codec would replace.
inline QByteArray Utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

// A byte string literal with its NUL bytes.
template <std::size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}
