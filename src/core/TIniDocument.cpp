#include "TIniDocument.h"

#include "Failure.h"

#include <array>

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

QStringView TrimStart(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.sliced(i);
}

QStringView TrimEnd(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.first(n);
}

QStringView Trim(QStringView s)
{
    return TrimStart(TrimEnd(s));
}

// Windows-1252 bytes 80…9F hex; the five undefined ones map to the C1
// control character of the same code.
constexpr std::array<char16_t, 32> CodePageHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeCodePageChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (CodePageHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

const char Utf8Mark[] = "\xEF\xBB\xBF";

void AppendUtf16(QByteArray &out, QStringView text, bool bigEndian)
{
    const qsizetype start = out.size();
    out.resize(start + 2 * text.size());
    char *p = out.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF);
        const char hi = char(u >> 8);
        *p++ = bigEndian ? hi : lo;
        *p++ = bigEndian ? lo : hi;
    }
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < units; ++i, p += 2)
        out[i] = QChar(bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]));
    return text;
}

} // namespace

// ---------------------------------------------------------------- section

qsizetype TIniSection::IndexOf(QStringView key) const
{
    while (FIndexed < FEntries.size()) {
        // Only a key not yet in the index is entered: the first match wins.
        qsizetype &slot = FIndex[TIniDocument::FoldName(FEntries[FIndexed].Key)];
        if (slot == 0)
            slot = FIndexed + 1;
        ++FIndexed;
    }
    const auto it = FIndex.constFind(TIniDocument::FoldName(key));
    return it == FIndex.cend() ? -1 : it.value() - 1;
}

const TIniEntry *TIniSection::Find(QStringView key) const
{
    const qsizetype i = IndexOf(key);
    return i < 0 ? nullptr : &FEntries[i];
}

void TIniSection::SetValue(const QString &key, const QString &value)
{
    const qsizetype i = IndexOf(key);
    if (i < 0) {
        FEntries.append(TIniEntry{key, value, false});
        return;
    }
    TIniEntry &entry = FEntries[i];
    entry.Value = value;
    entry.Bare = false;
}

// ---------------------------------------------------------------- document

QString TIniDocument::FoldName(QStringView name)
{
    // Plain ASCII is by far the common case; its upper case is one for one.
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii)
        return name.toString().toUpper();
    QString folded(name.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        out[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return folded;
}

QString TIniDocument::DecodeCodePage(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? CodePageHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray TIniDocument::EncodeCodePage(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = EncodeCodePageChar(text[i].unicode());
    return bytes;
}

std::optional<QString> TIniDocument::DecodeUtf8Strict(QByteArrayView bytes)
{
    // Well-formed sequences as in Table 3-7 of the Unicode Standard.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    qsizetype n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    auto trail = [](unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return b >= lo && b <= hi;
    };
    while (p < end) {
        const unsigned char b0 = *p;
        if (b0 < 0x80) {
            out[n++] = QChar(char16_t(b0));
            ++p;
            continue;
        }
        char32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (end - p < 2 || !trail(p[1]))
                return std::nullopt;
            cp = char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
            if (end - p < 3 || !trail(p[1], lo, hi) || !trail(p[2]))
                return std::nullopt;
            cp = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
            if (end - p < 4 || !trail(p[1], lo, hi) || !trail(p[2]) || !trail(p[3]))
                return std::nullopt;
            cp = char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12
                | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            p += 4;
        } else {
            return std::nullopt;
        }
        if (cp >= 0x10000) {
            out[n++] = QChar(QChar::highSurrogate(cp));
            out[n++] = QChar(QChar::lowSurrogate(cp));
        } else {
            out[n++] = QChar(char16_t(cp));
        }
    }
    text.truncate(n);
    return text;
}

TIniDocument TIniDocument::FromBytes(QByteArrayView bytes)
{
    TIniDocument doc;
    if (bytes.startsWith(QByteArrayView(Utf8Mark, 3))) {
        doc.FEncoding = TTextEncoding::Utf8;
        const std::optional<QString> text = DecodeUtf8Strict(bytes.sliced(3));
        if (!text)
            throw TFailure(QStringLiteral(
                "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
        doc.ParseText(*text);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        doc.FEncoding = bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE;
        const QByteArrayView body = bytes.sliced(2);
        if (body.size() % 2 != 0)
            doc.FOddTrailingByte = body.back();
        doc.ParseText(DecodeUtf16(body, bigEndian));
    } else {
        doc.FEncoding = TTextEncoding::CodePage;
        doc.ParseText(DecodeCodePage(bytes));
    }
    return doc;
}

void TIniDocument::ParseText(QStringView text)
{
    qsizetype current = -1; // no section is current: ahead of the first header or after a repeat
    const qsizetype n = text.size();
    const QChar *data = text.data();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && data[j] != u'\r' && data[j] != u'\n')
            ++j;
        const QStringView line = Trim(text.sliced(i, j - i));
        if (j < n && data[j] == u'\r' && j + 1 < n && data[j + 1] == u'\n')
            i = j + 2;
        else
            i = j + 1;

        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            const QStringView name = Trim(line.sliced(1, line.size() - 2));
            QString folded = FoldName(name);
            if (FSectionIndex.contains(folded)) {
                current = -1; // a repeated header, ignored with the lines under it
                continue;
            }
            current = FSections.size();
            FSectionIndex.insert(std::move(folded), current);
            FSections.append(TIniSection(name.toString()));
            continue;
        }
        if (current < 0)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            FSections[current].Append(TIniEntry{line.toString(), QString(), true});
        else
            FSections[current].Append(TIniEntry{TrimEnd(line.first(eq)).toString(),
                                                TrimStart(line.sliced(eq + 1)).toString(), false});
    }
}

const TIniSection *TIniDocument::FindSection(QStringView name) const
{
    const auto it = FSectionIndex.constFind(FoldName(name));
    return it == FSectionIndex.cend() ? nullptr : &FSections[it.value()];
}

TIniSection &TIniDocument::SectionForWriting(const QString &name)
{
    QString folded = FoldName(name);
    const auto it = FSectionIndex.constFind(folded);
    if (it != FSectionIndex.cend())
        return FSections[it.value()];
    FSectionIndex.insert(std::move(folded), FSections.size());
    FSections.append(TIniSection(name));
    return FSections.back();
}

void TIniDocument::AppendText(QString &out) const
{
    qsizetype size = 0;
    for (const TIniSection &section : FSections) {
        size += section.Name().size() + 6;
        for (const TIniEntry &entry : section.Entries())
            size += entry.Key.size() + entry.Value.size() + 3;
    }
    out.reserve(out.size() + size);
    const QLatin1StringView crlf("\r\n");
    for (const TIniSection &section : FSections) {
        out += u'[';
        out += section.Name();
        out += u']';
        out += crlf;
        for (const TIniEntry &entry : section.Entries()) {
            out += entry.Key;
            if (!entry.Bare) {
                out += u'=';
                out += entry.Value;
            }
            out += crlf;
        }
        out += crlf;
    }
}

QByteArray TIniDocument::ToBytes() const
{
    QString text;
    AppendText(text);
    QByteArray bytes;
    switch (FEncoding) {
    case TTextEncoding::None:
    case TTextEncoding::CodePage:
        // Windows-1252 has no byte-order mark.
        bytes = EncodeCodePage(text);
        break;
    case TTextEncoding::Utf8:
        bytes = QByteArray(Utf8Mark, 3) + text.toUtf8();
        break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
        const bool bigEndian = FEncoding == TTextEncoding::Utf16BE;
        bytes.reserve(2 + 2 * text.size() + 1);
        bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
        AppendUtf16(bytes, text, bigEndian);
        break;
    }
    }
    if (FOddTrailingByte)
        bytes.append(*FOddTrailingByte);
    return bytes;
}
