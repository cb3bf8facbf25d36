/*
 * Takes a file's bytes apart at the byte-order mark, turns the rest into UTF-16 text, and turns
 * text back into bytes. Reading runs through Split and then Decode, which relies on the encoding
 * Split chose and on the mark being gone. Writing runs through TTextEncoder: Encode sizes one
 * buffer from Mark and Count and fills it with Put, so the counting and the writing must agree to
 * the byte in each encoding. Both code-page directions rest on the same table of 32 characters,
 * which keeps them inverse to each other.
 */
#include "TTextCodec.h"

#include "Failure.h"
#include "MemoryAdvice.h"

#include <algorithm>
#include <array>

namespace {

// Windows-1252 bytes 80…9F hex; the five undefined ones map to the C1
// control character of the same code.
constexpr std::array<char16_t, 32> CodePageHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only bytes 80 to 9F hex need the lookup; the others equal their Unicode code. Byte 80 gives
// CodePageHigh[0], U+20AC, while byte E9 gives U+00E9.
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
    // The position in the table gives the byte back: U+2122 stands at index 25, so it becomes 99
    // hex. U+0080 is not in the table and ends as "?".
    for (int i = 0; i < 32; ++i)
        if (CodePageHigh[size_t(i)] == c)
            return char(0x80 + i);
    return '?';
}

// A QByteArrayView made from one of these arrays stops before the terminating zero, so the marks
// count 3, 2 and 2 bytes, the lengths Split cuts off.
constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
constexpr char Utf16LEMark[] = "\xFF\xFE";
constexpr char Utf16BEMark[] = "\xFE\xFF";

// Decode reads this text with fromUtf8, so the source file must stay saved as UTF-8.
const char *const InvalidUtf8 = "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden";

// A string of length characters, not yet filled, with room for one more.
QString NewText(qsizetype length)
{
    QString text(length + 1, Qt::Uninitialized);
    AdviseHugePages(text.data(), size_t(length + 1) * sizeof(QChar));
    // Truncating lowers the size but keeps the allocation, which leaves the spare character.
    text.truncate(length);
    return text;
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // The division drops a last odd byte, which Split has already moved to OddByte.
    const qsizetype units = bytes.size() / 2;
    QString text = NewText(units);
    QChar *out = text.data();
    // Unsigned bytes keep values from 80 hex up from being sign-extended, which would spoil the
    // high half when the two are combined.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < units; ++i, p += 2)
        out[i] = QChar(bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]));
    return text;
}

// Strict: nullopt for any ill-formed sequence (overlong forms, surrogates,
// code points above 10FFFF, cut-off sequences, stray bytes), after the
// well-formed sequences of Table 3-7 of the Unicode Standard.
std::optional<QString> DecodeUtf8(QByteArrayView bytes)
{
    // One unit per byte is enough: sequences of one, two or three bytes give one unit, and four
    // bytes give two.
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
        // C0 and C1 are left out because they could only start overlong forms. C3 A9 gives 3 << 6
        // | 29 hex, which is U+00E9.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            // The length is tested first, so p[1] is not read past the end; the longer forms do
            // the same.
            if (end - p < 2 || !trail(p[1]))
                return std::nullopt;
            cp = char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            // After E0 a second byte below A0 would encode a value under 800 hex, an overlong
            // form; after ED one above 9F would encode a surrogate.
            const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
            if (end - p < 3 || !trail(p[1], lo, hi) || !trail(p[2]))
                return std::nullopt;
            cp = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            // After F0 the lower limit keeps the value at 10000 hex or more, and after F4 the
            // upper one keeps it at 10FFFF or less.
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
        // QChar holds 16 bits, so F0 9F 98 80, U+1F600, is stored as the pair D83D DE00.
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

} // namespace

// Text is a view into the caller's bytes, not a copy, so they must stay alive until the text has
// been decoded.
TMarkedBytes TTextCodec::Split(QByteArrayView bytes)
{
    TMarkedBytes marked;
    if (bytes.startsWith(Utf8Mark)) {
        marked.Encoding = TTextEncoding::Utf8;
        marked.Text = bytes.sliced(3);
    } else if (bytes.startsWith(Utf16LEMark) || bytes.startsWith(Utf16BEMark)) {
        marked.Encoding = bytes.startsWith(Utf16BEMark) ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE;
        marked.Text = bytes.sliced(2);
        // FF FE 41 00 42 leaves 41 00 as the text and 42 as the odd byte.
        if (marked.Text.size() % 2 != 0) {
            marked.OddByte = marked.Text.back();
            marked.Text.chop(1);
        }
    } else {
        marked.Encoding = TTextEncoding::CodePage;
        marked.Text = bytes;
    }
    return marked;
}

QString TTextCodec::Decode(const TMarkedBytes &marked)
{
    switch (marked.Encoding) {
    case TTextEncoding::Utf8:
        if (std::optional<QString> text = DecodeUtf8(marked.Text))
            return std::move(*text);
        throw TFailure(QString::fromUtf8(InvalidUtf8));
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        return DecodeUtf16(marked.Text, marked.Encoding == TTextEncoding::Utf16BE);
    case TTextEncoding::CodePage:
        break;
    }
    QString text = NewText(marked.Text.size());
    DecodeCodePage(marked.Text, text.data());
    return text;
}

// Writes exactly one character per byte, so out needs room for bytes.size() characters.
void TTextCodec::DecodeCodePage(QByteArrayView bytes, QChar *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(CodePageTable[p[i]]);
}

QByteArray TTextCodec::Encode(QStringView text, TTextEncoding encoding, std::optional<char> oddByte)
{
    const TTextEncoder encoder(encoding);
    // The buffer starts uninitialized, so the size must be exact: any byte counted but not written
    // would reach the file as garbage.
    QByteArray bytes(encoder.Mark().size() + encoder.Count(text) + (oddByte ? 1 : 0), Qt::Uninitialized);
    char *out = std::copy(encoder.Mark().begin(), encoder.Mark().end(), bytes.data());
    out = encoder.Put(out, text);
    if (oddByte)
        *out = *oddByte;
    return bytes;
}

// ---------------------------------------------------------------- encoder

TTextEncoder::TTextEncoder(TTextEncoding encoding)
    : FEncoding(encoding)
{
}

QByteArrayView TTextEncoder::Mark() const
{
    switch (FEncoding) {
    case TTextEncoding::Utf8:
        return Utf8Mark;
    case TTextEncoding::Utf16LE:
        return Utf16LEMark;
    case TTextEncoding::Utf16BE:
        return Utf16BEMark;
    case TTextEncoding::CodePage:
        break;
    }
    return {};
}

// Mirrors the branches of Write; a change to what one character takes there must be made here too.
qsizetype TTextEncoder::Count(QStringView text) const
{
    switch (FEncoding) {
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

qsizetype TTextEncoder::CountCrLf(QStringView text) const
{
    const auto lines = qsizetype(std::count(text.begin(), text.end(), u'\n'));
    // The added CR is one code unit: "a\nb" takes 6 + 2 bytes in UTF-16 and 3 + 1 in the code
    // page.
    return Count(text) + lines * (FEncoding == TTextEncoding::Utf16LE || FEncoding == TTextEncoding::Utf16BE ? 2 : 1);
}

char *TTextEncoder::Put(char *out, QStringView text) const
{
    return Write<false>(out, text);
}

char *TTextEncoder::PutCrLf(char *out, QStringView text) const
{
    return Write<true>(out, text);
}

// CrLf puts a CR before each LF without looking at what precedes it, so text that already has CR
// LF would come out as CR CR LF.
template <bool CrLf>
char *TTextEncoder::Write(char *out, QStringView text) const
{
    switch (FEncoding) {
    case TTextEncoding::CodePage:
        for (QChar c : text) {
            if (CrLf && c == u'\n')
                *out++ = '\r';
            *out++ = EncodeCodePageChar(c.unicode());
        }
        return out;
    case TTextEncoding::Utf16LE:
        for (QChar c : text) {
            if (CrLf && c == u'\n') {
                *out++ = '\r';
                *out++ = 0;
            }
            *out++ = char(c.unicode() & 0xFF);
            *out++ = char(c.unicode() >> 8);
        }
        return out;
    case TTextEncoding::Utf16BE:
        for (QChar c : text) {
            if (CrLf && c == u'\n') {
                *out++ = 0;
                *out++ = '\r';
            }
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
            if (CrLf && u == u'\n')
                *out++ = '\r';
            *out++ = char(u);
            continue;
        }
        if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
            continue;
        }
        // The bounds test comes before the look at the next unit, so a high surrogate at the end
        // of the text falls through to the replacement below.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            u = QChar::surrogateToUcs4(char16_t(u), text[++i].unicode());
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
            continue;
        }
        // U+FFFD is written as EF BF BD, the three bytes Count allows for an unpaired surrogate.
        if (QChar::isSurrogate(u))
            u = 0xFFFD;
        *out++ = char(0xE0 | (u >> 12));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    }
    return out;
}
