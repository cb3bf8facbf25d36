#include "TIniDocument.h"

#include "Failure.h"
#include "MemoryAdvice.h"

#include <QHashFunctions>

#include <array>
#include <cstring>

namespace {

// Windows-1252 bytes 80…9F hex; the five undefined ones map to the C1
// control character of the same code.
constexpr std::array<char16_t, 32> CodePageHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte of Windows-1252 and its character.
constexpr std::array<char16_t, 256> MakeCodePageTable()
{
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = b >= 0x80 && b < 0xA0 ? CodePageHigh[size_t(b - 0x80)] : char16_t(b);
    return table;
}
constexpr std::array<char16_t, 256> CodePageTable = MakeCodePageTable();

char EncodeCodePageChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (CodePageHigh[size_t(i)] == c)
            return char(0x80 + i);
    return '?';
}

const char Utf8Mark[] = "\xEF\xBB\xBF";

// A string of length characters, not yet filled.
QString NewText(qsizetype length)
{
    QString text(length, Qt::Uninitialized);
    AdviseHugePages(text.data(), size_t(length) * sizeof(QChar));
    return text;
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text = NewText(units);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < units; ++i, p += 2)
        out[i] = QChar(bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]));
    return text;
}

// The upper-cased form of a name: the name itself when upper-casing changes
// nothing in it, otherwise scratch, filled with it.
QStringView Folded(QStringView name, QString &scratch)
{
    bool lower = false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // Anything beyond ASCII takes Qt's full case mapping (ß → SS).
            scratch = name.toString().toUpper();
            return scratch;
        }
        lower = lower || (u >= u'a' && u <= u'z');
    }
    if (!lower)
        return name;
    scratch.resize(name.size());
    QChar *out = scratch.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        out[i] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
    }
    return scratch;
}

size_t HashFolded(QStringView folded)
{
    return qHash(folded, size_t(0));
}

// Turns the pieces of the text into bytes of one encoding. A first pass
// counts the bytes, so that the output is allocated once.
class TEncoder
{
public:
    explicit TEncoder(TTextEncoding encoding) : FEncoding(encoding) {}

    qsizetype Count(QStringView text) const
    {
        switch (FEncoding) {
        case TTextEncoding::None:
        case TTextEncoding::CodePage:
            return text.size();
        case TTextEncoding::Utf16LE:
        case TTextEncoding::Utf16BE:
            return 2 * text.size();
        case TTextEncoding::Utf8:
            break;
        }
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if (u < 0x80)
                bytes += 1;
            else if (u < 0x800)
                bytes += 2;
            else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                bytes += 4;
                ++i;
            } else
                bytes += 3; // an unpaired surrogate is written as U+FFFD
        }
        return bytes;
    }

    // Writes at out, which has room for Count(text) bytes; returns the end.
    char *Put(char *out, QStringView text) const
    {
        switch (FEncoding) {
        case TTextEncoding::None:
        case TTextEncoding::CodePage:
            for (QChar c : text)
                *out++ = EncodeCodePageChar(c.unicode());
            return out;
        case TTextEncoding::Utf16LE:
            for (QChar c : text) {
                *out++ = char(c.unicode() & 0xFF);
                *out++ = char(c.unicode() >> 8);
            }
            return out;
        case TTextEncoding::Utf16BE:
            for (QChar c : text) {
                *out++ = char(c.unicode() >> 8);
                *out++ = char(c.unicode() & 0xFF);
            }
            return out;
        case TTextEncoding::Utf8:
            break;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t u = text[i].unicode();
            if (u < 0x80) {
                *out++ = char(u);
                continue;
            }
            if (u < 0x800) {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
                continue;
            }
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                u = QChar::surrogateToUcs4(char16_t(u), text[++i].unicode());
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
                continue;
            }
            if (QChar::isSurrogate(u))
                u = 0xFFFD;
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
        return out;
    }

private:
    TTextEncoding FEncoding;
};

// What the parser reads: code units by position, and runs of them copied
// out as characters. Every character that matters to the structure of a
// line (CR, LF, the blanks of code 32 or less, "[", "]", "=", ";") is ASCII,
// and a byte of Windows-1252 is one of them exactly when its character is,
// so the bytes of a file without mark are parsed as they are and only the
// runs that are kept get decoded.
struct TCodePageSource
{
    const unsigned char *Data;
    char16_t At(qsizetype i) const { return Data[i]; }
    void Copy(QChar *to, qsizetype from, qsizetype length) const
    {
        for (qsizetype k = 0; k < length; ++k)
            to[k] = QChar(CodePageTable[Data[from + k]]);
    }
};

// Decoded text, compacted within itself: runs only ever move down.
struct TTextSource
{
    const QChar *Data;
    char16_t At(qsizetype i) const { return Data[i].unicode(); }
    void Copy(QChar *to, qsizetype from, qsizetype length) const
    {
        if (to == Data + from)
            return; // already in place
        if (to + length <= Data + from || to >= Data + from + length) {
            std::memcpy(static_cast<void *>(to), Data + from, size_t(length) * sizeof(QChar));
            return;
        }
        for (qsizetype k = 0; k < length; ++k) // overlapping, to below from
            to[k] = Data[from + k];
    }
};

} // namespace

// ---------------------------------------------------------------- repeats

namespace {

// Flags every item whose name equals that of an earlier item. The items are
// first spread by the high bits of their hashes into buckets of a few
// hundred, keeping their order, and each bucket is then checked with a small
// table that stays in the cache; so the work is linear and its memory access
// streams, however many items there are. equal(a, b) compares two names
// whose hashes are equal.
template <typename THash, typename TEqual>
std::vector<char> MarkRepeats(size_t count, THash hashOf, TEqual equal)
{
    std::vector<char> repeat(count, 0);
    if (count < 2)
        return repeat;
    int bits = 0;
    while ((size_t(1) << bits) * 256 < count && bits < 24)
        ++bits;
    const size_t buckets = size_t(1) << bits;
    auto bucketOf = [&](size_t hash) { return bits == 0 ? size_t(0) : size_t(hash >> (64 - bits)); };

    std::vector<size_t> start(buckets + 1, 0);
    for (size_t i = 0; i < count; ++i)
        ++start[bucketOf(hashOf(i)) + 1];
    for (size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    std::vector<size_t> order(count);
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < count; ++i)
            order[next[bucketOf(hashOf(i))]++] = i;
    }

    struct TSlot
    {
        size_t Hash;
        size_t Index;
        bool Used;
    };
    std::vector<TSlot> table;
    for (size_t b = 0; b < buckets; ++b) {
        const size_t first = start[b], last = start[b + 1];
        if (last - first < 2)
            continue;
        size_t size = 4;
        while (size < 2 * (last - first))
            size *= 2;
        table.assign(size, TSlot{0, 0, false});
        const size_t mask = size - 1;
        for (size_t k = first; k < last; ++k) {
            const size_t item = order[k];
            const size_t hash = hashOf(item);
            size_t i = hash & mask;
            for (; table[i].Used; i = (i + 1) & mask)
                if (table[i].Hash == hash && equal(table[i].Index, item)) {
                    repeat[item] = 1;
                    break;
                }
            if (!repeat[item])
                table[i] = TSlot{hash, item, true};
        }
    }
    return repeat;
}

} // namespace

// ---------------------------------------------------------------- codecs

QString TIniDocument::FoldName(QStringView name)
{
    QString scratch;
    return Folded(name, scratch).toString();
}

QString TIniDocument::DecodeCodePage(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(CodePageTable[p[i]]);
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
    QString text = NewText(bytes.size());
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

// ---------------------------------------------------------------- reading

TIniDocument TIniDocument::FromBytes(QByteArrayView bytes)
{
    TIniDocument doc;
    if (bytes.startsWith(QByteArrayView(Utf8Mark, 3))) {
        doc.FEncoding = TTextEncoding::Utf8;
        std::optional<QString> text = DecodeUtf8Strict(bytes.sliced(3));
        if (!text)
            throw TFailure(QStringLiteral(
                "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
        doc.ParseText(std::move(*text));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes[0] == '\xFE';
        doc.FEncoding = bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE;
        const QByteArrayView body = bytes.sliced(2);
        if (body.size() % 2 != 0)
            doc.FOddTrailingByte = body.back();
        doc.ParseText(DecodeUtf16(body, bigEndian));
    } else {
        doc.FEncoding = TTextEncoding::CodePage;
        // The kept characters are never more than the bytes.
        doc.FText = NewText(bytes.size());
        doc.Parse(TCodePageSource{reinterpret_cast<const unsigned char *>(bytes.data())}, bytes.size());
    }
    return doc;
}

void TIniDocument::ParseText(QString &&text)
{
    // The decoded file becomes the document's text buffer, compacted in place.
    FText = std::move(text);
    Parse(TTextSource{FText.constData()}, FText.size());
}

template <typename TSource>
void TIniDocument::Parse(const TSource &source, qsizetype n)
{
    // Every name, key and value that is kept is copied to the write position
    // of FText, one after the other; FText has room for all n characters,
    // and the write position never passes the read position.
    QChar *buf = FText.data();
    qsizetype write = 0;
    auto keep = [&](qsizetype from, qsizetype length) {
        const qsizetype pos = write;
        if (length > 0)
            source.Copy(buf + write, from, length);
        write += length;
        return pos;
    };

    // Entries are at most as many as the lines, and sections as the lines
    // that begin with "[": room for them is made once.
    qsizetype lines = 1, headers = 0;
    bool lineStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = source.At(i);
        if (u == u'\n' || u == u'\r') {
            lines += !(u == u'\r' && i + 1 < n && source.At(i + 1) == u'\n'); // CR LF is one end
            lineStart = true;
        } else if (lineStart && u > 32) {
            headers += u == u'[';
            lineStart = false;
        }
    }
    FEntries.reserve(size_t(lines));
    AdviseHugePages(FEntries.data(), FEntries.capacity() * sizeof(TEntryRecord));
    FSections.reserve(size_t(headers));
    AdviseHugePages(FSections.data(), FSections.capacity() * sizeof(TSectionRecord));

    // Every header opens a section here, repeated ones too; the repeats
    // are found and dropped with their lines after the parse.
    QString scratch;
    qsizetype current = -1; // none: ahead of the first header or after a repeated one
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && source.At(end) != u'\r' && source.At(end) != u'\n')
            ++end;
        qsizetype a = i, b = end;
        // CR LF, CR alone and LF alone each end a line; LF CR ends two.
        i = end < n && source.At(end) == u'\r' && end + 1 < n && source.At(end + 1) == u'\n' ? end + 2 : end + 1;

        while (a < b && source.At(a) <= 32)
            ++a;
        while (b > a && source.At(b - 1) <= 32)
            --b;
        if (a == b || source.At(a) == u';')
            continue;
        if (b - a >= 2 && source.At(a) == u'[' && source.At(b - 1) == u']') {
            qsizetype na = a + 1, nb = b - 1;
            while (na < nb && source.At(na) <= 32)
                ++na;
            while (nb > na && source.At(nb - 1) <= 32)
                --nb;
            const qsizetype pos = keep(na, nb - na);
            const size_t hash = HashFolded(Folded(QStringView(buf + pos, nb - na), scratch));
            current = qsizetype(FSections.size());
            FSections.push_back(TSectionRecord{pos, nb - na, qsizetype(FEntries.size()), 0, hash});
            continue;
        }
        if (current < 0)
            continue;
        qsizetype eq = a;
        while (eq < b && source.At(eq) != u'=')
            ++eq;
        if (eq == b) {
            FEntries.push_back(TEntryRecord{keep(a, b - a), b - a, -1});
        } else {
            qsizetype kb = eq;
            while (kb > a && source.At(kb - 1) <= 32)
                --kb;
            qsizetype va = eq + 1;
            while (va < b && source.At(va) <= 32)
                ++va;
            const qsizetype pos = keep(a, kb - a);
            keep(va, b - va);
            FEntries.push_back(TEntryRecord{pos, kb - a, b - va});
        }
        ++FSections[size_t(current)].Count;
    }
    FText.truncate(write);

    // A header naming a section already there is ignored, and so is every
    // line under it: its section goes, with its entries.
    QString a, b;
    const std::vector<char> repeat = MarkRepeats(
        FSections.size(), [&](size_t i) { return FSections[i].Hash; },
        [&](size_t i, size_t j) { return Folded(SectionName(qsizetype(i)), a) == Folded(SectionName(qsizetype(j)), b); });
    size_t kept = 0;
    for (size_t i = 0; i < FSections.size(); ++i)
        if (!repeat[i])
            FSections[kept++] = FSections[i];
    FSections.resize(kept);
}

// ---------------------------------------------------------------- access

QStringView TIniDocument::SectionName(qsizetype section) const
{
    const TSectionRecord &s = FSections[size_t(section)];
    return QStringView(FText).sliced(s.NamePos, s.NameLength);
}

const TIniDocument::TEntryRecord &TIniDocument::Record(qsizetype section, qsizetype entry) const
{
    return FEntries[size_t(FSections[size_t(section)].First + entry)];
}

QStringView TIniDocument::EntryKey(qsizetype section, qsizetype entry) const
{
    const TEntryRecord &r = Record(section, entry);
    return QStringView(FText).sliced(r.Pos, r.KeyLength);
}

QStringView TIniDocument::EntryValue(qsizetype section, qsizetype entry) const
{
    const TEntryRecord &r = Record(section, entry);
    if (r.ValueLength < 0)
        return QStringView();
    return QStringView(FText).sliced(r.Pos + r.KeyLength, r.ValueLength);
}

bool TIniDocument::EntryIsBare(qsizetype section, qsizetype entry) const
{
    return Record(section, entry).ValueLength < 0;
}

TIniEntry TIniDocument::Entry(qsizetype section, qsizetype entry) const
{
    return TIniEntry{EntryKey(section, entry).toString(), EntryValue(section, entry).toString(),
                     EntryIsBare(section, entry)};
}

qsizetype TIniDocument::FindSectionFolded(QStringView folded, size_t hash) const
{
    QString scratch;
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].Hash == hash && Folded(SectionName(qsizetype(i)), scratch) == folded)
            return qsizetype(i);
    return -1;
}

qsizetype TIniDocument::FindSection(QStringView name) const
{
    QString scratch;
    const QStringView folded = Folded(name, scratch);
    return FindSectionFolded(folded, HashFolded(folded));
}

QList<qsizetype> TIniDocument::FindEntries(qsizetype section, const QList<QStringView> &keys) const
{
    QList<qsizetype> found(keys.size(), -1);
    QList<QString> wanted;
    wanted.reserve(keys.size());
    for (QStringView key : keys)
        wanted.append(FoldName(key));
    // Plain ASCII keys keep their length when upper-cased: those of a
    // length no wanted key has are passed over without folding.
    std::vector<bool> wantedLength;
    for (const QString &key : wanted) {
        if (size_t(key.size()) >= wantedLength.size())
            wantedLength.resize(size_t(key.size()) + 1);
        wantedLength[size_t(key.size())] = true;
    }
    auto mayMatch = [&](QStringView key) {
        if (size_t(key.size()) < wantedLength.size() && wantedLength[size_t(key.size())])
            return true;
        for (QChar c : key)
            if (c.unicode() >= 0x80)
                return true;
        return false;
    };
    qsizetype missing = keys.size();
    QString scratch;
    const qsizetype count = EntryCount(section);
    for (qsizetype e = 0; e < count && missing > 0; ++e) {
        const QStringView key = EntryKey(section, e);
        if (!mayMatch(key))
            continue;
        const QStringView folded = Folded(key, scratch);
        for (qsizetype k = 0; k < wanted.size(); ++k)
            if (found[k] < 0 && wanted[k].size() == folded.size() && wanted[k] == folded) {
                found[k] = e; // the first match wins
                --missing;
            }
    }
    return found;
}

qsizetype TIniDocument::FindEntry(qsizetype section, QStringView key) const
{
    return FindEntries(section, {key}).front();
}

// ---------------------------------------------------------------- changes

qsizetype TIniDocument::AddSection(QStringView name, size_t hash)
{
    const QString copy = name.toString(); // name may lie in FText, which may move
    const qsizetype pos = FText.size();
    FText += copy;
    const qsizetype index = qsizetype(FSections.size());
    FSections.push_back(TSectionRecord{pos, copy.size(), qsizetype(FEntries.size()), 0, hash});
    return index;
}

qsizetype TIniDocument::SectionForWriting(QStringView name)
{
    QString scratch;
    const QStringView folded = Folded(name, scratch);
    const size_t hash = HashFolded(folded);
    const qsizetype found = FindSectionFolded(folded, hash);
    return found >= 0 ? found : AddSection(name, hash);
}

void TIniDocument::AppendRecord(qsizetype section, const QString &key, const QString &value, bool bare)
{
    TSectionRecord &s = FSections[size_t(section)];
    if (s.First + s.Count != qsizetype(FEntries.size())) {
        // Not the last range: the section's entries move to the end once,
        // and later additions to it follow them directly.
        const qsizetype first = qsizetype(FEntries.size());
        FEntries.reserve(FEntries.size() + size_t(s.Count) + 1);
        for (qsizetype j = 0; j < s.Count; ++j)
            FEntries.push_back(FEntries[size_t(s.First + j)]);
        s.First = first;
    }
    const qsizetype pos = FText.size();
    FText += key;
    FText += value;
    FEntries.push_back(TEntryRecord{pos, key.size(), bare ? -1 : value.size()});
    ++s.Count;
}

void TIniDocument::AppendEntry(qsizetype section, QStringView key, QStringView value, bool bare)
{
    // Copies first: the views may lie in FText, which may move.
    AppendRecord(section, key.toString(), bare ? QString() : value.toString(), bare);
}

void TIniDocument::SetValues(qsizetype section, const QList<QStringView> &keys, const QList<QStringView> &values)
{
    Q_ASSERT(keys.size() == values.size());
    QList<qsizetype> found = FindEntries(section, keys);
    QList<QString> keyCopies, valueCopies;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        keyCopies.append(keys[k].toString());
        valueCopies.append(values[k].toString());
    }
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (found[k] < 0) {
            AppendRecord(section, keyCopies[k], valueCopies[k], false);
            // A later key of the same name finds the entry just added.
            const QString folded = FoldName(keyCopies[k]);
            for (qsizetype later = k + 1; later < keys.size(); ++later)
                if (found[later] < 0 && FoldName(keyCopies[later]) == folded)
                    found[later] = EntryCount(section) - 1;
            continue;
        }
        // The entry keeps its place and the text of its key.
        const QString key = EntryKey(section, found[k]).toString();
        TEntryRecord &r = FEntries[size_t(FSections[size_t(section)].First + found[k])];
        r.Pos = FText.size();
        r.KeyLength = key.size();
        r.ValueLength = valueCopies[k].size();
        FText += key;
        FText += valueCopies[k];
    }
}

void TIniDocument::SetValue(qsizetype section, QStringView key, QStringView value)
{
    SetValues(section, {key}, {value});
}

bool TIniDocument::operator==(const TIniDocument &other) const
{
    if (FEncoding != other.FEncoding || FOddTrailingByte != other.FOddTrailingByte
        || SectionCount() != other.SectionCount())
        return false;
    for (qsizetype s = 0; s < SectionCount(); ++s) {
        if (SectionName(s) != other.SectionName(s) || EntryCount(s) != other.EntryCount(s))
            return false;
        for (qsizetype e = 0; e < EntryCount(s); ++e)
            if (EntryIsBare(s, e) != other.EntryIsBare(s, e) || EntryKey(s, e) != other.EntryKey(s, e)
                || EntryValue(s, e) != other.EntryValue(s, e))
                return false;
    }
    return true;
}

// ---------------------------------------------------------------- writing

QByteArray TIniDocument::ToBytes() const
{
    const TTextEncoding encoding = FEncoding == TTextEncoding::None ? TTextEncoding::CodePage : FEncoding;
    const TEncoder encoder(encoding);
    QByteArrayView mark;
    if (encoding == TTextEncoding::Utf8)
        mark = QByteArrayView(Utf8Mark, 3);
    else if (encoding == TTextEncoding::Utf16LE)
        mark = QByteArrayView("\xFF\xFE", 2);
    else if (encoding == TTextEncoding::Utf16BE)
        mark = QByteArrayView("\xFE\xFF", 2);
    // Windows-1252 has no byte-order mark.

    // Every piece of the text in order: "[" name "]", each entry, the empty
    // line; CR LF after every line.
    auto walk = [&](auto &&put) {
        for (qsizetype s = 0; s < SectionCount(); ++s) {
            put(u"[");
            put(SectionName(s));
            put(u"]\r\n");
            for (qsizetype e = 0; e < EntryCount(s); ++e) {
                put(EntryKey(s, e));
                if (!EntryIsBare(s, e)) {
                    put(u"=");
                    put(EntryValue(s, e));
                }
                put(u"\r\n");
            }
            put(u"\r\n");
        }
    };
    qsizetype size = mark.size() + (FOddTrailingByte ? 1 : 0);
    walk([&](QStringView piece) { size += encoder.Count(piece); });

    QByteArray bytes(size, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), size_t(size));
    char *out = bytes.data();
    for (char c : mark)
        *out++ = c;
    walk([&](QStringView piece) { out = encoder.Put(out, piece); });
    if (FOddTrailingByte)
        *out++ = *FOddTrailingByte;
    Q_ASSERT(out == bytes.data() + bytes.size());
    return bytes;
}
