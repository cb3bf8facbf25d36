#include "TIniDocument.h"

#include "MemoryAdvice.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <new>
#include <utility>

// ---------------------------------------------------------------- names

namespace {

// Upper-cases names by the full Unicode mapping into a buffer of its own,
// so that comparing a name costs no allocation: ASCII directly, any other
// character through Qt's mapping once, then from what is remembered. Qt
// maps each character without regard to its neighbours, so a name
// upper-cased character by character is the name upper-cased whole.
class TNameFolder
{
public:
    // The upper-cased name; the name itself when that changes nothing. The
    // view lasts until the next call.
    QStringView Fold(QStringView name)
    {
        if (!NeedsFolding(name))
            return name;
        if (FBuffer.size() < name.size())
            FBuffer.resize(name.size());
        qsizetype n = 0;
        auto put = [&](QChar c, qsizetype charactersLeft) {
            if (n == FBuffer.size())
                FBuffer.resize(n + charactersLeft + 3); // a character upper-cases to at most three
            FBuffer.data()[n++] = c;
        };
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t u = name[i].unicode();
            if (u < 0x80) {
                put(QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u), name.size() - i);
                continue;
            }
            QStringView form;
            if (QChar::isHighSurrogate(u) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode()))
                form = Upper(QChar::surrogateToUcs4(u, name[++i].unicode()));
            else
                form = Upper(u);
            for (QChar c : form)
                put(c, name.size() - i);
        }
        return QStringView(FBuffer.constData(), n);
    }

private:
    static bool NeedsFolding(QStringView name)
    {
        for (QChar c : name)
            if (c.unicode() >= 0x80 || (c.unicode() >= u'a' && c.unicode() <= u'z'))
                return true;
        return false;
    }

    // Where a character's upper-case form lies in FForms: offset << 2 | length.
    QStringView Form(std::uint32_t place) const { return QStringView(FForms).sliced(place >> 2, place & 3); }

    std::uint32_t Remember(QStringView character)
    {
        const QString upper = character.toString().toUpper(); // at most three code units
        const auto place = std::uint32_t(FForms.size() << 2 | upper.size());
        FForms += upper;
        return place;
    }

    // Characters of the basic plane in blocks of 256, made as they are met.
    QStringView Upper(char16_t u)
    {
        std::unique_ptr<TBlock> &block = FBlocks[u >> 8];
        if (!block)
            block = std::make_unique<TBlock>();
        std::uint32_t &place = (*block)[u & 0xFF];
        if (place == 0)
            place = Remember(QStringView(&u, 1));
        return Form(place);
    }

    QStringView Upper(char32_t cp)
    {
        auto it = FAstral.constFind(cp);
        if (it == FAstral.constEnd()) {
            const char16_t pair[2] = {QChar::highSurrogate(cp), QChar::lowSurrogate(cp)};
            it = FAstral.insert(cp, Remember(QStringView(pair, 2)));
        }
        return Form(*it);
    }

    using TBlock = std::array<std::uint32_t, 256>; // 0: not yet met
    QString FBuffer;
    QString FForms;
    std::array<std::unique_ptr<TBlock>, 256> FBlocks;
    QHash<char32_t, std::uint32_t> FAstral;
};

// Names looked for, upper-cased. An ASCII name keeps its length when
// upper-cased, so one of a length none of them has is passed over unfolded.
class TWantedNames
{
public:
    explicit TWantedNames(const QList<QStringView> &names)
    {
        for (QStringView name : names) {
            FFolded.append(FFolder.Fold(name).toString());
            const auto length = size_t(FFolded.back().size());
            if (length >= FLengths.size())
                FLengths.resize(length + 1);
            FLengths[length] = true;
        }
    }

    // Calls found(i) for each name i that matches.
    template <typename TFound>
    void Match(QStringView name, TFound found)
    {
        if (size_t(name.size()) >= FLengths.size() || !FLengths[size_t(name.size())]) {
            if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
                return;
        }
        const QStringView folded = FFolder.Fold(name);
        for (qsizetype i = 0; i < FFolded.size(); ++i)
            if (FFolded[i] == folded)
                found(i);
    }

private:
    TNameFolder FFolder;
    QList<QString> FFolded;
    std::vector<bool> FLengths;
};

// A name's hash, seeded anew in every run so that no file can be built to
// make its names collide.
std::uint32_t HashName(QStringView folded)
{
    const size_t hash = qHash(folded, QHashSeed::globalSeed());
    return std::uint32_t(hash ^ (hash >> 16 >> 16));
}

// The sections read so far, by the hash of their upper-cased names, so that
// a repeated header is told at once and costs nothing that lives on. Open
// addressing, at most half full; each slot holds a hash and a section number.
class TSectionSet
{
public:
    // Adds section number `section` unless one of the same upper-cased name
    // is there already, and returns -1, or else the number of that one;
    // sameAs(other) tells whether section other has the name.
    template <typename TSameAs>
    qsizetype Add(std::uint32_t hash, qsizetype section, TSameAs sameAs)
    {
        if (2 * (FCount + 1) > FSize)
            Resize(std::max<size_t>(16, 2 * FSize));
        const size_t mask = FSize - 1;
        size_t i = hash & mask;
        for (; FSlots[i] != 0; i = (i + 1) & mask) {
            const auto other = qsizetype(std::uint32_t(FSlots[i]) - 1);
            if (std::uint32_t(FSlots[i] >> 32) == hash && sameAs(other))
                return other;
        }
        if (section >= qsizetype(UINT32_MAX))
            throw std::bad_alloc(); // four billion sections do not fit in memory anyway
        FSlots[i] = std::uint64_t(hash) << 32 | std::uint64_t(section + 1);
        ++FCount;
        return -1;
    }

    void Prefetch(std::uint32_t hash) const
    {
        if (FSize > 0)
            __builtin_prefetch(&FSlots[hash & (FSize - 1)]);
    }

    // Room for count sections without growing. The table is zeroed by the
    // system as it is touched, so room not used costs no memory.
    void Reserve(size_t count)
    {
        size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        if (size > FSize)
            Resize(size);
    }

private:
    struct TFree
    {
        void operator()(void *data) const { std::free(data); }
    };

    void Resize(size_t size)
    {
        auto *data = static_cast<std::uint64_t *>(std::calloc(size, sizeof(std::uint64_t)));
        if (!data)
            throw std::bad_alloc();
        AdviseHugePages(data, size * sizeof(std::uint64_t));
        std::unique_ptr<std::uint64_t[], TFree> old(data);
        std::swap(old, FSlots);
        const size_t oldSize = std::exchange(FSize, size);
        for (size_t k = 0; k < oldSize; ++k) {
            if (old[k] == 0)
                continue;
            size_t i = size_t(old[k] >> 32) & (size - 1);
            while (FSlots[i] != 0)
                i = (i + 1) & (size - 1);
            FSlots[i] = old[k];
        }
    }

    std::unique_ptr<std::uint64_t[], TFree> FSlots;
    size_t FSize = 0;
    size_t FCount = 0;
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
        if (to != Data + from)
            std::memmove(static_cast<void *>(to), Data + from, size_t(length) * sizeof(QChar));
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
        FSeen.Reserve(size_t(headers));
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
        Settle();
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
    // line under it up to the next header.
    void AddSection(TSpan name)
    {
        Settle();
        const qsizetype start = FWrite;
        Put(u'[');
        Keep(name);
        const QStringView kept(FOut + start + 1, FWrite - start - 1);
        // A header written as the one before it is a repeat at once: runs
        // of one header cost no hashing.
        if (FRecent >= 0 && FDocument.SectionName(FRecent) == kept) {
            FWrite = start;
            FInSection = false;
            return;
        }
        Put(u']');
        Put(u'\n');
        // Whether the name is new is settled at the next header: meanwhile
        // the lines under it are kept, and the table slot it needs is
        // fetched into the cache.
        FPending = TPending{start, kept.size(), HashName(FFolder.Fold(kept))};
        FSeen.Prefetch(FPending->Hash);
        FInSection = true;
    }

    // Adds the section of the last header, or drops it with its lines when
    // its name repeats an earlier one.
    void Settle()
    {
        if (!FPending)
            return;
        const TPending pending = *FPending;
        FPending.reset();
        const QStringView name(FOut + pending.Start + 1, pending.NameLength);
        const qsizetype repeated = FSeen.Add(pending.Hash, qsizetype(FDocument.FSections.size()), [&](qsizetype other) {
            const QStringView otherName = FDocument.SectionName(other);
            return otherName == name || FOtherFolder.Fold(otherName) == FFolder.Fold(name);
        });
        if (repeated >= 0) {
            FWrite = pending.Start;
            FRecent = repeated;
            return;
        }
        FRecent = qsizetype(FDocument.FSections.size());
        FDocument.FSections.push_back(TSectionLine{pending.Start, pending.NameLength});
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
    bool FInSection = false; // false ahead of the first header and under a repeated one
    qsizetype FRecent = -1;  // the section the last settled header named
    struct TPending
    {
        qsizetype Start;
        qsizetype NameLength;
        std::uint32_t Hash;
    };
    std::optional<TPending> FPending; // the last header, not yet settled
    TNameFolder FFolder, FOtherFolder;
    TSectionSet FSeen;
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
        const qsizetype lineEnd = FText.indexOf(u'\n', line);
        qsizetype equals = text.sliced(line, lineEnd - line).indexOf(u'=');
        equals = equals < 0 ? -1 : line + equals;
        wanted.Match(text.sliced(line, (equals < 0 ? lineEnd : equals) - line), [&](qsizetype k) {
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
    // moved; the new text goes into the gaps left between them.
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
