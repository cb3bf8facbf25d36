#pragma once

#include <QByteArray>
#include <QString>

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
