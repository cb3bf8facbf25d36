#pragma once

#include "TIniDocument.h"
#include "TTextCodec.h"

#include <QStringList>

#include <optional>

// A document as the lines it writes: "[name]", "key=value" and "bare:text".
// The written text tells every part apart: a key holds no "=", a bare line
// none at all, and each section ends in its one empty line.
inline QStringList DocumentLines(const TIniDocument &document)
{
    const QStringList lines = TTextCodec::Decode(TTextCodec::Split(document.ToBytes())).split(QStringLiteral("\r\n"));
    QStringList out;
    bool header = true;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the text ends in CR LF
        const QString &line = lines[i];
        if (line.isEmpty())
            header = true;
        else if (header) {
            out << line;
            header = false;
        } else
            out << (line.contains(u'=') ? line : QStringLiteral("bare:") + line);
    }
    return out;
}

inline QString Describe(const TIniDocument &document)
{
    return DocumentLines(document).join(u'|');
}

// Code-page bytes as text, whatever they begin with.
inline QString DecodeCodePage(QByteArrayView bytes)
{
    TMarkedBytes marked;
    marked.Text = bytes;
    return TTextCodec::Decode(marked);
}

// The value FindValues gives for one key, "-" for none.
inline QString ValueOf(const TIniDocument &doc, QStringView section, QStringView key)
{
    const std::optional<QStringView> value = doc.FindValues(section, {key}).front();
    return value ? value->toString() : QStringLiteral("-");
}

inline void SetValue(TIniDocument &doc, QStringView section, QStringView key, QStringView value)
{
    doc.SetValues(section, {key}, {value});
}
