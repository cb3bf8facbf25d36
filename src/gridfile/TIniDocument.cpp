#include "TIniDocument.h"

#include "MemoryAdvice.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- names

namespace {

char16_t UpperAscii(char16_t u)
{
    return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
}

// Upper-cases names by the full Unicode mapping into a buffer of its own,
// so that comparing a name costs no allocation. Qt maps each character
// without regard to its neighbours, so a name upper-cased character by
// character is the name upper-cased whole. Only characters of the basic
// plane upper-case to more than one (ß to SS): those go through Qt's
// mapping of a string, once each, and every other character through the
// mapping of one character. Measured against QString::toUpper() on each
// name beyond ASCII: 20 MB of one-byte keys load 2 to 2.4 times as fast in
// UTF-8 and UTF-16.
class TNameFolder
{
public:
    // The upper-cased name; the name itself when that changes nothing. The
    // view lasts until the next call.
    QStringView Fold(QStringView name)
    {
        const qsizetype size = name.size();
        const QChar *from = name.data();
        qsizetype i = 0;
        while (i < size && !Changes(from[i].unicode()))
            ++i;
        if (i == size)
            return name;
        // A character of the basic plane upper-cases to at most three code
        // units, one above it to one character, two code units at most.
        if (FBuffer.size() < 3 * size)
            FBuffer.resize(3 * size);
        QChar *to = FBuffer.data();
        std::copy(from, from + i, to);
        qsizetype n = i;
        for (; i < size; ++i) {
            const char16_t u = from[i].unicode();
            if (u < 0x80) {
                to[n++] = QChar(UpperAscii(u));
                continue;
            }
            if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(from[i + 1].unicode())) {
                const TUnits upper = Units(QChar::toUpper(QChar::surrogateToUcs4(u, from[++i].unicode())));
                to[n++] = QChar(upper.Data[0]);
                if (upper.Size == 2)
                    to[n++] = QChar(upper.Data[1]);
                continue;
            }
            const TForm &form = FormOf(u);
            to[n] = QChar(form.Units[0]);
            to[n + 1] = QChar(form.Units[1]);
            to[n + 2] = QChar(form.Units[2]);
            n += form.Size;
        }
        return QStringView(FBuffer.constData(), n);
    }

    // A character in UTF-16, as a view.
    struct TUnits
    {
        char16_t Data[2];
        qsizetype Size;
        operator QStringView() const { return QStringView(Data, Size); }
    };
    static TUnits Units(char32_t c)
    {
        if (QChar::requiresSurrogates(c))
            return TUnits{{QChar::highSurrogate(c), QChar::lowSurrogate(c)}, 2};
        return TUnits{{char16_t(c), 0}, 1};
    }

    // A character of the basic plane upper-cased. The view lasts as long as
    // the folder.
    QStringView Upper(char16_t u)
    {
        const TForm &form = FormOf(u);
        return QStringView(form.Units.data(), form.Size);
    }

private:
    // Whether upper-casing may change the code unit.
    static bool Changes(char16_t u) { return u >= 0x80 || (u >= u'a' && u <= u'z'); }

    struct TForm
    {
        std::array<char16_t, 3> Units;
        std::uint8_t Size; // 0: not yet made
    };
    using TBlock = std::array<TForm, 256>;

    // Each made once, as it is met, in blocks of 256 characters.
    const TForm &FormOf(char16_t u)
    {
        std::unique_ptr<TBlock> &block = FBlocks[u >> 8];
        if (!block)
            block = std::make_unique<TBlock>();
        TForm &form = (*block)[u & 0xFF];
        if (form.Size == 0) {
            const QString upper = QString(QChar(u)).toUpper(); // three code units at most in Qt's tables
            form.Size = std::uint8_t(std::min<qsizetype>(upper.size(), 3));
            std::copy_n(upper.utf16(), form.Size, form.Units.begin());
        }
        return form;
    }

    QString FBuffer;
    std::array<std::unique_ptr<TBlock>, 256> FBlocks;
};

// Names looked for, upper-cased. A name can only match if every character
// of it upper-cases to characters the wanted names hold, so a name with one
// that does not is passed over unfolded. The check asks Qt for each
// character's form, as folding does, and assumes of no character that it
// cannot match (ı upper-cases to I, ſ to S, ﬁ to FI). A name that passes is
// looked up in a table of the wanted names; one in ASCII, upper-cased as it
// is hashed and compared, without a copy. Measured against folding every
// name beyond ASCII and comparing it with each wanted name in turn: 20 MB of
// one-byte keys load in a third of the instructions, and 20 MB of one cell
// key on every line in a quarter.
class TWantedNames
{
public:
    explicit TWantedNames(const QList<QStringView> &names)
        : FNext(size_t(names.size()), -1)
    {
        for (QStringView name : names)
            FFolded.push_back(FFolder.Fold(name).toString());
        for (const QString &folded : FFolded) {
            for (QChar c : folded)
                FInNames[c.unicode()] = true;
            if (size_t(folded.size()) >= FLengths.size())
                FLengths.resize(size_t(folded.size()) + 1);
            FLengths[size_t(folded.size())] = true;
        }
        for (char16_t c = 0; c < 0x80; ++c)
            FAsciiMayMatch[c] = FInNames[UpperAscii(c)];
        size_t size = 8;
        while (size < 2 * size_t(names.size()))
            size *= 2;
        FSlots.assign(size, -1);
        for (size_t i = FFolded.size(); i-- > 0;) {
            const QStringView folded = FFolded[i];
            qsizetype &slot = Slot(Hash(folded), [&](const QString &other) { return other == folded; });
            if (slot >= 0)
                FNext[i] = slot; // the same name again: both are found, in order
            slot = qsizetype(i);
        }
    }

    // Calls found(i) for each name i that matches, in the order given.
    template <typename TFound>
    void Match(QStringView name, TFound found)
    {
        const QChar *chars = name.data();
        const qsizetype size = name.size();
        std::uint64_t hash = HashBasis;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t u = chars[i].unicode();
            if (u >= 0x80)
                return MatchBeyondAscii(name, found);
            if (!FAsciiMayMatch[u])
                return;
            hash = HashStep(hash, UpperAscii(u));
        }
        if (!WantedLength(size))
            return;
        const qsizetype first = Slot(hash, [&](const QString &other) {
            if (other.size() != size)
                return false;
            for (qsizetype i = 0; i < size; ++i)
                if (other[i].unicode() != UpperAscii(chars[i].unicode()))
                    return false;
            return true;
        });
        for (qsizetype i = first; i >= 0; i = FNext[size_t(i)])
            found(i);
    }

private:
    static constexpr std::uint64_t HashBasis = 0xCBF29CE484222325u;
    static std::uint64_t HashStep(std::uint64_t hash, char16_t u) { return (hash ^ u) * 0x100000001B3u; }

    static std::uint64_t Hash(QStringView folded)
    {
        std::uint64_t hash = HashBasis;
        for (QChar c : folded)
            hash = HashStep(hash, c.unicode());
        return hash;
    }

    bool WantedLength(qsizetype size) const
    {
        return size_t(size) < FLengths.size() && FLengths[size_t(size)];
    }

    template <typename TFound>
    void MatchBeyondAscii(QStringView name, TFound found)
    {
        if (!MayMatch(name))
            return;
        const QStringView folded = FFolder.Fold(name);
        if (!WantedLength(folded.size()))
            return;
        const qsizetype first = Slot(Hash(folded), [&](const QString &other) { return other == folded; });
        for (qsizetype i = first; i >= 0; i = FNext[size_t(i)])
            found(i);
    }

    bool MayMatch(QStringView name)
    {
        const qsizetype size = name.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t u = name[i].unicode();
            if (u < 0x80) {
                if (!FAsciiMayMatch[u])
                    return false;
                continue;
            }
            TNameFolder::TUnits units;
            QStringView upper;
            if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(name[i + 1].unicode())) {
                units = TNameFolder::Units(QChar::toUpper(QChar::surrogateToUcs4(u, name[++i].unicode())));
                upper = units;
            } else {
                upper = FFolder.Upper(u);
            }
            for (QChar c : upper)
                if (!FInNames[c.unicode()])
                    return false;
        }
        return true;
    }

    // The slot of the first wanted name for which same(name) holds among
    // those of that hash, or the free slot where it belongs (-1). Names that
    // collide cost no more than a walk past the wanted ones.
    template <typename TSame>
    qsizetype &Slot(std::uint64_t hash, TSame same)
    {
        const size_t mask = FSlots.size() - 1;
        size_t i = size_t(hash ^ (hash >> 29)) & mask;
        while (FSlots[i] >= 0 && !same(FFolded[size_t(FSlots[i])]))
            i = (i + 1) & mask;
        return FSlots[i];
    }

    TNameFolder FFolder;
    std::vector<QString> FFolded;
    std::bitset<0x10000> FInNames; // code units of the folded names
    std::array<bool, 0x80> FAsciiMayMatch{};
    std::vector<bool> FLengths; // of the folded names
    std::vector<qsizetype> FSlots; // at least half of them free
    std::vector<qsizetype> FNext;  // the next wanted name of the same folding
};

// A name's hash, seeded anew in every run so that no file can be built to
// make its names collide.
std::uint32_t HashName(QStringView folded)
{
    const size_t hash = qHash(folded, QHashSeed::globalSeed());
    return std::uint32_t(hash ^ (hash >> 16 >> 16));
}

// For each of the names whose hashes are given, whether an earlier name is
// the same; same(a, b) compares names a and b, whose hashes are equal. The
// names are spread by the high bits of their hashes into buckets of a few
// hundred, keeping their order, and each bucket is checked with a table
// that stays in the cache: one table for all names would be missed in
// memory at nearly every look-up, which costs more than the rest of reading.
// Measured against one table: 20 MB of headers above U+FFFF load about 23 %
// faster and with 17 MB less memory, 20 MB of many sections 10 to 22 %.
template <typename TSame>
std::vector<char> MarkRepeats(const std::vector<std::uint32_t> &hashes, TSame same)
{
    const size_t count = hashes.size();
    std::vector<char> repeat(count, 0);
    if (count < 2)
        return repeat;
    if (count >= UINT32_MAX)
        throw std::bad_alloc(); // four billion sections do not fit in memory anyway
    int bits = 0;
    while ((size_t(256) << bits) < count && bits < 20)
        ++bits;
    auto bucketOf = [bits](std::uint32_t hash) { return size_t(std::uint64_t(hash) >> (32 - bits)); };

    std::vector<std::uint32_t> start((size_t(1) << bits) + 1, 0);
    for (std::uint32_t hash : hashes)
        ++start[bucketOf(hash) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<std::uint32_t> order(count);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < count; ++i)
            order[next[bucketOf(hashes[i])]++] = std::uint32_t(i);
    }

    // A slot holds a name's number plus one, 0 when free.
    std::vector<std::uint32_t> table;
    for (size_t b = 0; b + 1 < start.size(); ++b) {
        const size_t first = start[b], last = start[b + 1];
        if (last - first < 2)
            continue;
        size_t size = 4;
        while (size < 2 * (last - first))
            size *= 2;
        table.assign(size, 0);
        for (size_t k = first; k < last; ++k) {
            const std::uint32_t name = order[k];
            size_t i = hashes[name] & (size - 1);
            for (; table[i] != 0; i = (i + 1) & (size - 1)) {
                const std::uint32_t other = table[i] - 1;
                if (hashes[other] == hashes[name] && same(other, name)) {
                    repeat[name] = 1;
                    break;
                }
            }
            if (!repeat[name])
                table[i] = name + 1;
        }
    }
    return repeat;
}

// Qt's comparison as a call costs more than short names take to compare.
// With the inline copy of short runs below: 20 MB of one short header on
// every line load in 5 % fewer instructions.
bool SameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() > 16)
        return a == b;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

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
        TTextCodec::DecodeCodePage(QByteArrayView(Data + from, length), to);
    }
};

// Decoded text, compacted within itself: runs only ever move down.
struct TTextSource
{
    const QChar *Data;
    char16_t At(qsizetype i) const { return Data[i].unicode(); }
    void Copy(QChar *to, qsizetype from, qsizetype length) const
    {
        const QChar *source = Data + from;
        if (to == source)
            return;
        // Most runs are a short key or value, which a call costs more than
        // copying; front to back is safe, as runs only move down.
        if (length <= 16)
            std::copy(source, source + length, to);
        else
            std::memmove(static_cast<void *>(to), source, size_t(length) * sizeof(QChar));
    }
};

} // namespace

// ---------------------------------------------------------------- reading

// Reads the source line by line into the document's text. Each kept line is
// written at the write position, which never passes the start of the line
// being read: a kept line is never longer than the line it came from with
// its line end, and only the last line can lack one, for which FText has
// one character of room beyond the source.
template <typename TSource>
class TIniDocument::TParser
{
public:
    TParser(TIniDocument &document, const TSource &source, qsizetype size)
        : FDocument(document), FSource(source), FSize(size), FOut(document.FText.data())
    {
    }

    void Run()
    {
        // Room for every section at once: fresh memory faulted in bit by bit
        // as the containers grow costs more than one more pass.
        const qsizetype headers = CountHeaders();
        FDocument.FSections.reserve(size_t(headers));
        AdviseHugePages(FDocument.FSections.data(), FDocument.FSections.capacity() * sizeof(TSectionLine));
        FHashes.reserve(size_t(headers));
        TSpan line;
        while (NextLine(line)) {
            line = Trim(line);
            switch (Classify(line)) {
            case TKind::Skip:
                break;
            case TKind::Header:
                AddSection(Trim(TSpan{line.Begin + 1, line.End - 1}));
                break;
            case TKind::Entry:
                if (FInSection)
                    AddEntry(line);
                break;
            }
        }
        DropRepeats();
        FDocument.FText.truncate(FWrite);
    }

private:
    struct TSpan
    {
        qsizetype Begin = 0;
        qsizetype End = 0;
    };
    enum class TKind { Skip, Header, Entry };

    // Lines that begin with "[": at least as many as the sections.
    qsizetype CountHeaders() const
    {
        qsizetype headers = 0;
        bool lineStart = true;
        for (qsizetype i = 0; i < FSize; ++i) {
            const char16_t u = FSource.At(i);
            if (u == u'\n' || u == u'\r') {
                lineStart = true;
            } else if (lineStart && u > 32) {
                headers += u == u'[';
                lineStart = false;
            }
        }
        return headers;
    }

    // CR LF, CR alone and LF alone each end a line; LF CR ends two. A last
    // line without a line end counts.
    bool NextLine(TSpan &line)
    {
        if (FRead >= FSize)
            return false;
        qsizetype end = FRead;
        while (end < FSize && FSource.At(end) != u'\r' && FSource.At(end) != u'\n')
            ++end;
        line = TSpan{FRead, end};
        const bool crLf = end + 1 < FSize && FSource.At(end) == u'\r' && FSource.At(end + 1) == u'\n';
        FRead = end + (crLf ? 2 : 1);
        return true;
    }

    // Without every character of code 32 or less at either end.
    TSpan Trim(TSpan span) const
    {
        while (span.Begin < span.End && FSource.At(span.Begin) <= 32)
            ++span.Begin;
        while (span.End > span.Begin && FSource.At(span.End - 1) <= 32)
            --span.End;
        return span;
    }

    TKind Classify(TSpan line) const
    {
        if (line.Begin == line.End || FSource.At(line.Begin) == u';')
            return TKind::Skip;
        if (line.End - line.Begin >= 2 && FSource.At(line.Begin) == u'[' && FSource.At(line.End - 1) == u']')
            return TKind::Header;
        return TKind::Entry;
    }

    // A header naming a section already there is ignored, and so is every
    // line under it up to the next header: one written as the one before it
    // is dropped at once, so that runs of one header cost nothing, and the
    // others once as many sections wait to be checked as have been, so that
    // repeats never hold more memory than the sections kept.
    void AddSection(TSpan name)
    {
        if (FDocument.FSections.size() >= 2 * FChecked + 4096)
            DropRepeats();
        const qsizetype start = FWrite;
        Put(u'[');
        Keep(name);
        const QStringView kept(FOut + start + 1, FWrite - start - 1);
        const auto &sections = FDocument.FSections;
        if (!sections.empty() && SameText(FDocument.SectionName(qsizetype(sections.size()) - 1), kept)) {
            FWrite = start;
            FInSection = false;
            return;
        }
        Put(u']');
        Put(u'\n');
        FDocument.FSections.push_back(TSectionLine{start, kept.size()});
        FHashes.push_back(HashName(FFolder.Fold(kept)));
        FInSection = true;
    }

    // Drops each section whose name repeats an earlier one, with its lines,
    // moving the sections after the first repeat down over them.
    void DropRepeats()
    {
        const std::vector<char> repeats = MarkRepeats(FHashes, [&](size_t a, size_t b) {
            const QStringView first = FDocument.SectionName(qsizetype(a));
            const QStringView second = FDocument.SectionName(qsizetype(b));
            return SameFolded(first, second);
        });
        std::vector<TSectionLine> &sections = FDocument.FSections;
        size_t kept = size_t(std::find(repeats.begin(), repeats.end(), 1) - repeats.begin());
        if (kept < sections.size()) {
            qsizetype write = sections[kept].Start;
            for (size_t s = kept; s < sections.size(); ++s) {
                if (repeats[s])
                    continue;
                const qsizetype end = s + 1 < sections.size() ? sections[s + 1].Start : FWrite;
                const TSectionLine line = sections[s];
                std::memmove(static_cast<void *>(FOut + write), FOut + line.Start,
                             size_t(end - line.Start) * sizeof(QChar));
                sections[kept] = TSectionLine{write, line.NameLength};
                FHashes[kept++] = FHashes[s];
                write += end - line.Start;
            }
            sections.resize(kept);
            FHashes.resize(kept);
            FWrite = write;
        }
        FChecked = kept;
    }

    // Whether the names upper-case alike. Names of one length in ASCII are
    // compared as they are, with nothing folded, and without a branch on
    // how each pair of characters compares, as names that differ only in
    // case differ at random places. Measured against folding both: 20 MB of
    // headers that differ only in case load in 16 % fewer instructions and
    // about a tenth less time.
    bool SameFolded(QStringView first, QStringView second)
    {
        if (first.size() == second.size()) {
            char16_t differ = 0;
            qsizetype k = 0;
            for (; k < first.size(); ++k) {
                const char16_t a = first[k].unicode(), b = second[k].unicode();
                if ((a | b) >= 0x80)
                    break;
                differ |= UpperAscii(a) ^ UpperAscii(b);
            }
            if (k == first.size())
                return differ == 0;
        }
        return FOtherFolder.Fold(first) == FFolder.Fold(second);
    }

    // Split at the first "=": the key without blanks at its end, the value
    // without blanks at its start; a line without "=" is kept whole.
    void AddEntry(TSpan line)
    {
        qsizetype equals = line.Begin;
        while (equals < line.End && FSource.At(equals) != u'=')
            ++equals;
        if (equals == line.End) {
            Keep(line);
        } else {
            Keep(Trim(TSpan{line.Begin, equals}));
            Put(u'=');
            Keep(Trim(TSpan{equals + 1, line.End}));
        }
        Put(u'\n');
    }

    void Keep(TSpan span)
    {
        if (span.End > span.Begin)
            FSource.Copy(FOut + FWrite, span.Begin, span.End - span.Begin);
        FWrite += span.End - span.Begin;
    }

    void Put(char16_t c) { FOut[FWrite++] = QChar(c); }

    TIniDocument &FDocument;
    const TSource &FSource;
    const qsizetype FSize;
    QChar *const FOut;
    qsizetype FRead = 0;
    qsizetype FWrite = 0;
    bool FInSection = false; // false ahead of the first header and under one repeating the header before it
    std::vector<std::uint32_t> FHashes; // of each section's upper-cased name
    size_t FChecked = 0;                // sections known to repeat no earlier one
    TNameFolder FFolder, FOtherFolder;
};

TIniDocument TIniDocument::FromBytes(QByteArrayView bytes)
{
    TIniDocument document;
    const TMarkedBytes marked = TTextCodec::Split(bytes);
    document.FEncoding = marked.Encoding;
    document.FOddByte = marked.OddByte;
    const qsizetype size = marked.Text.size();
    if (marked.Encoding == TTextEncoding::CodePage) {
        // The kept characters are never more than the bytes, and one LF.
        document.FText = QString(size + 1, Qt::Uninitialized);
        AdviseHugePages(document.FText.data(), size_t(size + 1) * sizeof(QChar));
        const TCodePageSource source{reinterpret_cast<const unsigned char *>(marked.Text.data())};
        TParser<TCodePageSource>(document, source, size).Run();
    } else {
        // The decoded file becomes the document's text, compacted in place.
        // Measured against parsing into a second buffer: 20 MB files in
        // UTF-8 and UTF-16 load 1.3 to 2.7 times as fast, with 16 to 40 MB
        // less memory at the peak.
        document.FText = TTextCodec::Decode(marked);
        const qsizetype length = document.FText.size();
        document.FText.resize(length + 1);
        const TTextSource source{document.FText.data()};
        TParser<TTextSource>(document, source, length).Run();
    }
    return document;
}

// ---------------------------------------------------------------- lookups

QStringView TIniDocument::SectionName(qsizetype section) const
{
    const TSectionLine &line = FSections[size_t(section)];
    return QStringView(FText).sliced(line.Start + 1, line.NameLength);
}

qsizetype TIniDocument::SectionEnd(qsizetype section) const
{
    return size_t(section) + 1 < FSections.size() ? FSections[size_t(section) + 1].Start : FText.size();
}

qsizetype TIniDocument::FindSection(QStringView name) const
{
    TWantedNames wanted({name});
    for (size_t s = 0; s < FSections.size(); ++s) {
        bool match = false;
        wanted.Match(SectionName(qsizetype(s)), [&](qsizetype) { match = true; });
        if (match)
            return qsizetype(s);
    }
    return -1;
}

QList<TIniDocument::TEntryLine> TIniDocument::FindEntries(qsizetype section, const QList<QStringView> &keys) const
{
    QList<TEntryLine> found(keys.size());
    TWantedNames wanted(keys);
    qsizetype missing = keys.size();
    const QStringView text(FText);
    const qsizetype end = SectionEnd(section);
    const TSectionLine &header = FSections[size_t(section)];
    qsizetype line = header.Start + header.NameLength + 3; // past "[", the name, "]" and LF
    while (line < end && missing > 0) {
        // Lines are short: a plain loop finds their "=" and LF sooner than
        // a search call for each. Every line in FText ends in LF.
        qsizetype keyEnd = line;
        while (text[keyEnd] != u'=' && text[keyEnd] != u'\n')
            ++keyEnd;
        const qsizetype equals = text[keyEnd] == u'=' ? keyEnd : -1;
        qsizetype lineEnd = keyEnd;
        while (text[lineEnd] != u'\n')
            ++lineEnd;
        wanted.Match(text.sliced(line, keyEnd - line), [&](qsizetype k) {
            if (found[k].Begin >= 0)
                return; // the first match wins
            found[k] = TEntryLine{line, equals, lineEnd};
            --missing;
        });
        line = lineEnd + 1;
    }
    return found;
}

QList<std::optional<QStringView>> TIniDocument::FindValues(QStringView section, const QList<QStringView> &keys) const
{
    QList<std::optional<QStringView>> values(keys.size());
    const qsizetype s = FindSection(section);
    if (s < 0)
        return values;
    const QList<TEntryLine> entries = FindEntries(s, keys);
    for (qsizetype k = 0; k < keys.size(); ++k)
        if (entries[k].Equals >= 0)
            values[k] = QStringView(FText).sliced(entries[k].Equals + 1, entries[k].End - entries[k].Equals - 1);
    return values;
}

// ---------------------------------------------------------------- changes

void TIniDocument::SetValues(QStringView section, const QList<QStringView> &keys, const QList<QStringView> &values)
{
    Q_ASSERT(keys.size() == values.size());
    qsizetype s = FindSection(section);
    if (s < 0) {
        FSections.push_back(TSectionLine{FText.size(), section.size()});
        FText += u'[';
        FText += section;
        FText += u"]\n";
        s = qsizetype(FSections.size()) - 1;
    }
    const QList<TEntryLine> found = FindEntries(s, keys);

    // Which value each entry line gets, the last set winning, and the lines
    // the section gains at its end, in the order their keys were first set
    // and with the text first given; a key set again sets that line.
    struct TAddition
    {
        QString Folded;
        QStringView Key;
        QStringView Value;
    };
    std::vector<std::pair<TEntryLine, QStringView>> changes;
    std::vector<TAddition> additions;
    TNameFolder folder;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        Q_ASSERT(!keys[k].contains(u'=') && !keys[k].contains(u'\n') && !values[k].contains(u'\n'));
        if (found[k].Begin >= 0) {
            auto same = std::find_if(changes.begin(), changes.end(),
                                     [&](const auto &change) { return change.first.Begin == found[k].Begin; });
            if (same != changes.end())
                same->second = values[k];
            else
                changes.emplace_back(found[k], values[k]);
            continue;
        }
        const QStringView folded = folder.Fold(keys[k]);
        auto same = std::find_if(additions.begin(), additions.end(),
                                 [&](const TAddition &addition) { return addition.Folded == folded; });
        if (same != additions.end())
            same->Value = values[k];
        else
            additions.push_back(TAddition{folded.toString(), keys[k], values[k]});
    }
    QString tail;
    for (const TAddition &addition : additions) {
        tail += addition.Key;
        tail += u'=';
        tail += addition.Value;
        tail += u'\n';
    }
    std::sort(changes.begin(), changes.end(),
              [](const auto &a, const auto &b) { return a.first.Begin < b.first.Begin; });

    // The text as pieces in their new order: runs of the old text, and the
    // new text of each changed line ("=" and its value, the key kept) and of
    // the lines added where the section ends.
    const qsizetype insertAt = SectionEnd(s);
    std::vector<TPiece> pieces;
    qsizetype from = 0;
    for (const auto &[line, value] : changes) {
        const qsizetype keyEnd = line.Equals < 0 ? line.End : line.Equals;
        pieces.push_back(TPiece{from, keyEnd - from, {}});
        pieces.push_back(TPiece{-1, 0, u'=' + value.toString()});
        from = line.End;
    }
    pieces.push_back(TPiece{from, insertAt - from, {}});
    pieces.push_back(TPiece{-1, 0, tail});
    pieces.push_back(TPiece{insertAt, FText.size() - insertAt, {}});
    const qsizetype shift = Rearrange(pieces);
    for (size_t later = size_t(s) + 1; later < FSections.size(); ++later)
        FSections[later].Start += shift;
}

qsizetype TIniDocument::Rearrange(const std::vector<TPiece> &pieces)
{
    // In place, since a copy of a large text costs more in fresh memory than
    // the moves: runs that move down go first, front to back, then those
    // that move up, back to front, so that none overwrites one not yet
    // moved; the new text goes into the gaps left between them. Measured
    // against building a new text: saves into 20 MB files whose lines move
    // take 1.2 to 1.8 times as long with the copy, and up to 16 MB more.
    std::vector<qsizetype> to(pieces.size());
    qsizetype size = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        to[i] = size;
        size += pieces[i].From < 0 ? pieces[i].Text.size() : pieces[i].Length;
    }
    const qsizetype oldSize = FText.size();
    if (size > oldSize)
        FText.resize(size);
    QChar *text = FText.data();
    auto move = [&](size_t i) {
        std::memmove(static_cast<void *>(text + to[i]), text + pieces[i].From, size_t(pieces[i].Length) * sizeof(QChar));
    };
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].From >= 0 && to[i] < pieces[i].From)
            move(i);
    for (size_t i = pieces.size(); i-- > 0;)
        if (pieces[i].From >= 0 && to[i] > pieces[i].From)
            move(i);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].From < 0)
            std::copy(pieces[i].Text.begin(), pieces[i].Text.end(), text + to[i]);
    FText.truncate(size);
    return size - oldSize;
}

// ---------------------------------------------------------------- writing

QByteArray TIniDocument::ToBytes() const
{
    const TTextEncoder encoder(FEncoding);
    const QStringView emptyLine = u"\n";
    qsizetype size = encoder.Mark().size() + encoder.CountCrLf(FText) + (FOddByte ? 1 : 0);
    size += qsizetype(FSections.size()) * encoder.CountCrLf(emptyLine);

    QByteArray bytes(size, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), size_t(size));
    char *out = std::copy(encoder.Mark().begin(), encoder.Mark().end(), bytes.data());
    for (size_t s = 0; s < FSections.size(); ++s) {
        const qsizetype start = FSections[s].Start;
        out = encoder.PutCrLf(out, QStringView(FText).sliced(start, SectionEnd(qsizetype(s)) - start));
        out = encoder.PutCrLf(out, emptyLine);
    }
    if (FOddByte)
        *out++ = *FOddByte;
    Q_ASSERT(out == bytes.data() + bytes.size());
    return bytes;
}
