// libFuzzer target for the grid file: arbitrary bytes go through
// reading, the cell lookup, merging the grid and writing, and
// - reading what was written and writing it again gives the same bytes;
// - the document writes what a plain, slow reading of the rules gives
//   (a second implementation kept here only for this comparison; the written
//   text shows every section and entry, so equal bytes mean equal documents);
// - the cells read back are the cells merged;
// - only the UTF-8 mark followed by invalid UTF-8 fails, with its message.
//
// Built with -DZORVANE_FUZZ=ON under clang (see tools/run-fuzzer.sh).

#include "Failure.h"
#include "TGridFile.h"
#include "TIniDocument.h"
#include "TTextCodec.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_gridfile: %s\n", what);
        std::abort();
    }
}

// ---- the reading rules, implemented plainly and slowly

struct TRefEntry
{
    QString Key;
    QString Value;
    bool Bare;
};

struct TRefSection
{
    QString Name;
    QList<TRefEntry> Entries;
};

bool Blank(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimBoth(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (b > a && Blank(s[b - 1]))
        --b;
    while (a < b && Blank(s[a]))
        ++a;
    return s.mid(a, b - a);
}

QList<TRefSection> ReadPlainly(const QString &text)
{
    // CR LF, CR and LF end a line; a last line without an end counts.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);

    QList<TRefSection> sections;
    QSet<QString> names; // upper-cased, so that many sections stay cheap
    TRefSection *current = nullptr;
    for (const QString &raw : lines) {
        const QString l = TrimBoth(raw);
        if (l.isEmpty() || l.startsWith(u';'))
            continue;
        if (l.size() >= 2 && l.startsWith(u'[') && l.endsWith(u']')) {
            const QString name = TrimBoth(l.mid(1, l.size() - 2));
            current = nullptr;
            if (!names.contains(name.toUpper())) {
                names.insert(name.toUpper());
                sections.append(TRefSection{name, {}});
                current = &sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = l.indexOf(u'=');
        if (eq < 0) {
            current->Entries.append(TRefEntry{l, QString(), true});
        } else {
            qsizetype keyEnd = eq, valueStart = eq + 1;
            while (keyEnd > 0 && Blank(l[keyEnd - 1]))
                --keyEnd;
            while (valueStart < l.size() && Blank(l[valueStart]))
                ++valueStart;
            current->Entries.append(TRefEntry{l.left(keyEnd), l.mid(valueStart), false});
        }
    }
    return sections;
}

// The bytes the sections are written as, in the form the file was read in.
QByteArray WritePlainly(const QList<TRefSection> &plain, const TMarkedBytes &form)
{
    QString text;
    for (const TRefSection &s : plain) {
        text += u'[' + s.Name + u']' + QStringLiteral("\r\n");
        for (const TRefEntry &e : s.Entries)
            text += (e.Bare ? e.Key : e.Key + u'=' + e.Value) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return TTextCodec::Encode(text, form.Encoding, form.OddByte);
}

TGameGrid GridPlainly(const QList<TRefSection> &plain)
{
    TGameGrid grid{};
    for (const TRefSection &s : plain) {
        if (s.Name.toUpper() != u"GRID")
            continue;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                for (const TRefEntry &e : s.Entries)
                    if (e.Key.toUpper() == TGridFile::CellKey(r, c)) {
                        grid[r][c] = !e.Bare && TGridFile::IsOnValue(e.Value);
                        break;
                    }
        break;
    }
    return grid;
}

std::optional<QString> DecodePlainly(QByteArrayView bytes)
{
    const TMarkedBytes marked = TTextCodec::Split(bytes);
    if (marked.Encoding != TTextEncoding::Utf16LE && marked.Encoding != TTextEncoding::Utf16BE) {
        try {
            return TTextCodec::Decode(marked);
        } catch (const TFailure &) {
            return std::nullopt;
        }
    }
    const bool big = marked.Encoding == TTextEncoding::Utf16BE;
    QString text;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        text += QChar(char16_t(big ? (a << 8 | b) : (b << 8 | a)));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> plainText = DecodePlainly(bytes);

    TIniDocument doc;
    try {
        doc = TIniDocument::FromBytes(bytes);
    } catch (const TFailure &failure) {
        Check(!plainText && bytes.startsWith("\xEF\xBB\xBF"), "failed on a readable file");
        Check(failure.Message()
                  == QStringLiteral("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"),
              "wrong message");
        return 0;
    }
    Check(plainText.has_value(), "read invalid UTF-8");
    const TMarkedBytes form = TTextCodec::Split(bytes);
    const QList<TRefSection> plain = ReadPlainly(*plainText);
    const QByteArray once = doc.ToBytes();
    Check(once == WritePlainly(plain, form), "document differs from the plain reading");

    // Without a mark, every byte decodes to a character of its own and back.
    if (form.Encoding == TTextEncoding::CodePage)
        Check(TTextCodec::Encode(*plainText, TTextEncoding::CodePage) == bytes, "code page does not round-trip");

    // Read again, what was written is written alike.
    Check(TIniDocument::FromBytes(once).ToBytes() == once, "writing is not stable");

    // The cells, looked up; then a grid merged in, written and read back.
    const TGameGrid grid = TGridFile::ReadGrid(doc);
    Check(grid == GridPlainly(plain), "cells differ from the plain lookup");
    TGameGrid other{};
    for (int cell = 0; cell < 25; ++cell)
        other[cell / 5][cell % 5] = size > 0 && ((data[size_t(cell) % size] >> (cell % 8)) & 1) != grid[cell / 5][cell % 5];
    TIniDocument merged = doc;
    TGridFile::MergeGrid(merged, other);
    const QByteArray written = merged.ToBytes();
    const TIniDocument reread = TIniDocument::FromBytes(written);
    Check(reread.ToBytes() == written, "reading a merged file gives another document");
    Check(TGridFile::ReadGrid(reread) == other, "cells read back differ from the cells saved");
    Check(WritePlainly(ReadPlainly(*DecodePlainly(written)), form) == written,
          "merged file differs from the plain reading");
    TIniDocument twice = reread;
    TGridFile::MergeGrid(twice, other);
    Check(twice.ToBytes() == written, "saving the same grid twice changes the file");
    return 0;
}
