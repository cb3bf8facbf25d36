/*
 * Feeds INI text to TIniDocument as in-memory byte strings and checks both directions: what
 * FromBytes makes of the bytes and what ToBytes writes back. Describe flattens a parsed document
 * into one string so that sections, entries and their order can be compared at once. Inputs
 * already in written form, with CR LF line ends and an empty line after the section, must come
 * back byte for byte; looser inputs are compared with their normalised output. The tests build
 * their own documents and share no state, so they do not depend on one another's order.
 */
#include "Failure.h"
#include "TIniDocument.h"

#include "TextBytes.h"

#include <QtTest>

// The INI document on bytes in memory: encodings, lines, sections,
// entries, names and the text written back.
class TestIniDocument : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, in this order. A slot whose name ends in _data is
    // not a test itself: it fills the table for the slot of the same name, which then runs once
    // per row.
    void emptyInputIsEmptyCodePageDocument();
    void documentWithoutFileWritesNothing();
    void writesCrLfAndEmptyLineAfterEachSection();

    void codePageMapsWindows1252();
    void codePageUndefinedBytesRoundTrip();
    void codePageEveryByteComesBack();
    void codePageWritesQuestionMarkForMissingCharacters();

    void utf8MarkAndTextRoundTrip();
    void utf8MarkOnly();
    void invalidUtf8AfterMarkFails_data();
    void invalidUtf8AfterMarkFails();
    void validUtf8Edges_data();
    void validUtf8Edges();
    void utf8WithoutMarkIsCodePage();

    void utf16RoundTripKeepsUnpairedSurrogates_data();
    void utf16RoundTripKeepsUnpairedSurrogates();
    void utf16OddTrailingByteIsKept();
    void utf16MarkOnly();

    void lineEndStylesReadAlike();
    void lfCrEndsTwoLines();
    void lastLineWithoutLineEnd();
    void trimsEveryCharacterUpToCode32();
    void commentsAndEmptyLinesAreDropped();
    void headers_data();
    void headers();
    void repeatedHeaderIgnoredWithItsLines();
    void linesAheadOfFirstHeaderIgnored();
    void entriesSplitAtFirstEquals();
    void bareEntriesWrittenAsRead();

    void namesCompareAfterFullUpperCasing();
    void firstMatchWinsAndKeepsFirstLetters();
    void setValueInPlaceOrAtEnd();
    void sectionForWritingAddsAtEnd();
    void lookupAfterAppendSeesNewEntries();
};

namespace {

// A byte string literal with its NUL bytes.
template <std::size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // N counts the terminating NUL of the literal, hence N - 1: "a\0b" has N = 4 and gives 3
    // bytes. Passing the length keeps inner NULs, where QByteArray's plain C-string constructor
    // would stop at the first.
    return QByteArray(literal, qsizetype(N - 1));
}

// Joins headers and entries with '|' in document order, so a section A holding k=v and a lone word
// x gives "[A]|k=v|bare:x". A document without sections gives an empty string.
QString Describe(const TIniDocument &doc)
{
    QStringList out;
    for (qsizetype s = 0; s < doc.SectionCount(); ++s) {
        out << u'[' + doc.SectionName(s).toString() + u']';
        for (qsizetype e = 0; e < doc.EntryCount(s); ++e) {
            const TIniEntry entry = doc.Entry(s, e);
            // The prefix keeps a bare "x" apart from "x=", an entry with an empty value; the two
            // are written back differently.
            out << (entry.Bare ? QStringLiteral("bare:") + entry.Key : entry.Key + u'=' + entry.Value);
        }
    }
    return out.join(u'|');
}

} // namespace

void TestIniDocument::emptyInputIsEmptyCodePageDocument()
{
    // Bytes that were read, even none, settle the encoding as CodePage. A default-constructed
    // document reports None instead, as the next test shows.
    const TIniDocument doc = TIniDocument::FromBytes(QByteArrayView());
    QCOMPARE(doc.Encoding(), TTextEncoding::CodePage);
    QCOMPARE(doc.SectionCount(), 0);
    QCOMPARE(doc.ToBytes(), QByteArray());
}

void TestIniDocument::documentWithoutFileWritesNothing()
{
    TIniDocument doc;
    QCOMPARE(doc.Encoding(), TTextEncoding::None);
    QCOMPARE(doc.ToBytes(), QByteArray());
    // SectionForWriting creates the missing section and returns its index, which SetValue then
    // uses to add the entry.
    doc.SetValue(doc.SectionForWriting(u"A"), u"k", u"v");
    // No mark: the system code page is Windows-1252.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=v\r\n\r\n"));
}

void TestIniDocument::writesCrLfAndEmptyLineAfterEachSection()
{
    const TIniDocument doc = TIniDocument::FromBytes("[A]\nk=v\nbare\n[B]\n[C]\nx=\n");
    // An empty section still gets its empty line, so [B] is followed by two line ends. "x=" keeps
    // its equals sign while "bare" gains none.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=v\r\nbare\r\n\r\n[B]\r\n\r\n[C]\r\nx=\r\n\r\n"));
}

void TestIniDocument::codePageMapsWindows1252()
{
    // The final A is spelled \x41 because a plain A right after \xFF would be read as another hex
    // digit of that escape.
    const QString text = TIniDocument::DecodeCodePage("\x80\x8A\x9F\xA0\xE4\xFF\x41");
    QCOMPARE(text, QString::fromUtf8("€Š\u0178\u00A0äÿA"));
    QCOMPARE(TIniDocument::EncodeCodePage(text), QByteArray("\x80\x8A\x9F\xA0\xE4\xFF\x41"));
}

void TestIniDocument::codePageUndefinedBytesRoundTrip()
{
    // Windows-1252 assigns no character to these five bytes. They decode to the control characters
    // of the same number, so 81 becomes U+0081 and can be encoded again.
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    const QString text = TIniDocument::DecodeCodePage(undefined);
    QCOMPARE(text, QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QCOMPARE(TIniDocument::EncodeCodePage(text), undefined);
}

void TestIniDocument::codePageEveryByteComesBack()
{
    // All 256 bytes decode to 256 different characters and encode back.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = TIniDocument::DecodeCodePage(all);
    // 256 different characters mean that no two bytes share one, which is what makes encoding back
    // possible.
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
    QCOMPARE(TIniDocument::EncodeCodePage(text), all);

    // And through a document: every byte but CR and LF inside a value, as
    // names and keys too.
    QByteArray inner;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            inner.append(char(b));
    // The x on each side shields the inner bytes from trimming, which would otherwise strip the
    // NUL and control characters at the start. The '=' among them does no harm, since the line
    // splits at the earlier one after the key.
    const QByteArray file = "[S\x81\xFF]\r\n" "k\x8D\x80=x" + inner + "x\r\n\x90\x9D\r\n\r\n";
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(doc.SectionCount(), 1);
    QCOMPARE(doc.EntryCount(0), 2);
    QCOMPARE(doc.ToBytes(), file);
}

void TestIniDocument::codePageWritesQuestionMarkForMissingCharacters()
{
    // U+0080 has no byte although 80 exists, because that byte stands for the euro sign. Each of
    // the two unmappable characters becomes one question mark.
    QCOMPARE(TIniDocument::EncodeCodePage(QString::fromUtf8("a✓\u0080b")), QByteArray("a??b"));
}

void TestIniDocument::utf8MarkAndTextRoundTrip()
{
    // The clef lies above U+FFFF: two UTF-16 units in the QString but four bytes in the file, so
    // this also covers surrogate pairs being joined on writing.
    const QByteArray file = "\xEF\xBB\xBF" + QString::fromUtf8("[Größe]\r\nSchlüssel=✓ 𝄞\r\n\r\n").toUtf8();
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(doc.Encoding(), TTextEncoding::Utf8);
    QCOMPARE(Describe(doc), QString::fromUtf8("[Größe]|Schlüssel=✓ 𝄞"));
    QCOMPARE(doc.ToBytes(), file);
}

void TestIniDocument::utf8MarkOnly()
{
    const TIniDocument doc = TIniDocument::FromBytes("\xEF\xBB\xBF");
    QCOMPARE(doc.Encoding(), TTextEncoding::Utf8);
    QCOMPARE(doc.SectionCount(), 0);
    QCOMPARE(doc.ToBytes(), QByteArray("\xEF\xBB\xBF"));
}

void TestIniDocument::invalidUtf8AfterMarkFails_data()
{
    QTest::addColumn<QByteArray>("body");
    // The rows hold only what follows the mark; the test puts EF BB BF in front. A single
    // malformed sequence must reject the whole input.
    QTest::newRow("stray continuation") << QByteArray("[A]\r\nk=\x80\r\n");
    QTest::newRow("cut off at end") << QByteArray("[A]\r\nk=\xE2\x82");
    QTest::newRow("cut off by ASCII") << QByteArray("k=\xC3\x28");
    QTest::newRow("overlong C0") << QByteArray("\xC0\x80");
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF");
    QTest::newRow("overlong E0") << QByteArray("\xE0\x80\x80");
    // F0 8F BF BF would spell U+FFFF in four bytes though three are enough. Overlong forms like
    // this are invalid UTF-8, as are those in the three rows above.
    QTest::newRow("overlong F0") << QByteArray("\xF0\x8F\xBF\xBF");
    QTest::newRow("surrogate D800") << QByteArray("\xED\xA0\x80");
    QTest::newRow("surrogate DFFF") << QByteArray("\xED\xBF\xBF");
    // This would be U+110000, one past the last code point. The largest valid sequence, F4 8F BF
    // BF, is among the valid edges below.
    QTest::newRow("above 10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("F5") << QByteArray("\xF5\x80\x80\x80");
    QTest::newRow("FE") << QByteArray("\xFE");
    QTest::newRow("FF") << QByteArray("a\xFF");
    // With the mark in front, the input is EF BB BF EF BB: a second mark cut off after two of its
    // three bytes.
    QTest::newRow("second mark half") << QByteArray("\xEF\xBB");
}

void TestIniDocument::invalidUtf8AfterMarkFails()
{
    QFETCH(QByteArray, body);
    try {
        TIniDocument::FromBytes("\xEF\xBB\xBF" + body);
        // QFAIL leaves the test function, so a FromBytes that returns normally cannot pass
        // unnoticed.
        QFAIL("no failure");
    } catch (const TFailure &failure) {
        QCOMPARE(failure.Message(),
                 QString::fromUtf8("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
        // The stored message has no full stop; FailureDisplayText adds it for display.
        QCOMPARE(FailureDisplayText(failure.Message()), failure.Message() + u'.');
    }
}

void TestIniDocument::validUtf8Edges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The rows sit at the limits of each sequence length: U+07FF is the last in two bytes and
    // U+0800 the first in three. U+D7FF and U+E000 enclose the surrogate range, which must be
    // refused.
    QTest::newRow("U+0080") << QByteArray("\xC2\x80") << QString(QChar(0x80));
    QTest::newRow("U+07FF") << QByteArray("\xDF\xBF") << QString(QChar(0x7FF));
    QTest::newRow("U+0800") << QByteArray("\xE0\xA0\x80") << QString(QChar(0x800));
    QTest::newRow("U+D7FF") << QByteArray("\xED\x9F\xBF") << QString(QChar(0xD7FF));
    QTest::newRow("U+E000") << QByteArray("\xEE\x80\x80") << QString(QChar(0xE000));
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << QString(QChar(0xFFFF));
    QTest::newRow("U+10000") << QByteArray("\xF0\x90\x80\x80") << QString::fromUcs4(U"\U00010000", 1);
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
    QTest::newRow("NUL") << Bytes("a\0b") << QString::fromUtf16(u"a\0b", 3);
}

void TestIniDocument::validUtf8Edges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::optional<QString> decoded = TIniDocument::DecodeUtf8Strict(bytes);
    // QVERIFY returns on failure, so the dereference below is never reached with an empty
    // optional.
    QVERIFY(decoded);
    QCOMPARE(*decoded, text);
    const QByteArray file = "\xEF\xBB\xBF[A]\r\nk=x" + bytes + "x\r\n\r\n";
    QCOMPARE(TIniDocument::FromBytes(file).ToBytes(), file);
}

void TestIniDocument::utf8WithoutMarkIsCodePage()
{
    const QByteArray file = QString::fromUtf8("[A]\r\nk=ä\r\n\r\n").toUtf8();
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(doc.Encoding(), TTextEncoding::CodePage);
    // The letter ä is C3 A4 in UTF-8. Without a mark each byte is read on its own, giving two
    // characters, and encoding them one by one restores the same two bytes.
    QCOMPARE(doc.EntryValue(0, 0), QString::fromUtf8("Ã¤"));
    QCOMPARE(doc.ToBytes(), file);
}

void TestIniDocument::utf16RoundTripKeepsUnpairedSurrogates_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("little-endian") << false;
    QTest::newRow("big-endian") << true;
}

void TestIniDocument::utf16RoundTripKeepsUnpairedSurrogates()
{
    QFETCH(bool, bigEndian);
    QString text = QString::fromUtf8("[Größe 𝄞]\r\nk=");
    text += QChar(0xD800);            // high surrogate alone
    text += u'x';
    text += QChar(0xDC00);            // low surrogate alone
    text += QStringLiteral("\r\n");
    text += QChar(0xDBFF);            // high surrogate alone as bare entry
    text += QStringLiteral("\r\n\r\n");
    const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    const QByteArray file = mark + Utf16(text, bigEndian);
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(doc.Encoding(), bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE);
    QCOMPARE(doc.SectionCount(), 1);
    QCOMPARE(doc.EntryCount(0), 2);
    // The lone surrogate must survive as it is; a converter that replaces invalid units would put
    // U+FFFD here and change the file on saving.
    QCOMPARE(doc.EntryValue(0, 0).at(0).unicode(), char16_t(0xD800));
    QVERIFY(doc.EntryIsBare(0, 1));
    QCOMPARE(doc.ToBytes(), file);
}

void TestIniDocument::utf16OddTrailingByteIsKept()
{
    const QByteArray text = Utf16(QStringLiteral("[Grid]\r\n0,0=1"), false);
    // UTF-16 takes two bytes per unit, so the Z after the last whole unit cannot be part of the
    // text and is held separately.
    const TIniDocument doc = TIniDocument::FromBytes("\xFF\xFE" + text + "Z");
    QCOMPARE(Describe(doc), QStringLiteral("[Grid]|0,0=1"));
    QCOMPARE(doc.OddTrailingByte(), std::optional<char>('Z'));
    // Written back after the text, where it was: no byte is lost or changed.
    const QByteArray written = doc.ToBytes();
    // The text gains its missing line ends, and the Z moves behind them to stay the last byte.
    QCOMPARE(written, "\xFF\xFE" + Utf16(QStringLiteral("[Grid]\r\n0,0=1\r\n\r\n"), false) + "Z");
    QCOMPARE(TIniDocument::FromBytes(written), doc);

    // A mark followed by a single byte.
    const TIniDocument lone = TIniDocument::FromBytes(Bytes("\xFE\xFF\x00"));
    QCOMPARE(lone.Encoding(), TTextEncoding::Utf16BE);
    QCOMPARE(lone.SectionCount(), 0);
    QCOMPARE(lone.ToBytes(), Bytes("\xFE\xFF\x00"));
}

void TestIniDocument::utf16MarkOnly()
{
    QCOMPARE(TIniDocument::FromBytes("\xFF\xFE").ToBytes(), QByteArray("\xFF\xFE"));
    QCOMPARE(TIniDocument::FromBytes("\xFE\xFF").ToBytes(), QByteArray("\xFE\xFF"));
    // Marks are tested in order: EF BB BF, FF FE, FE FF.
    QCOMPARE(TIniDocument::FromBytes(Bytes("\xFF\xFE\x00\x00")).Encoding(), TTextEncoding::Utf16LE);
    // One byte is too short for either UTF-16 mark, so FF is taken as ordinary code page text.
    QCOMPARE(TIniDocument::FromBytes("\xFF").Encoding(), TTextEncoding::CodePage);
}

void TestIniDocument::lineEndStylesReadAlike()
{
    const QByteArray crlf = "[A]\r\nk=v\r\n\r\nbare\r\n[B]\r\nx=y";
    const TIniDocument expected = TIniDocument::FromBytes(crlf);
    QCOMPARE(Describe(expected), QStringLiteral("[A]|k=v|bare:bare|[B]|x=y"));
    // In the mixed text, CR CR LF reads as a CR line end followed by a CR LF pair. The empty line
    // between them is dropped, so the result still equals the others.
    QByteArray lf = crlf, cr = crlf, lfcr = crlf, mixed = "[A]\nk=v\r\r\nbare\n\r[B]\rx=y\r\n";
    lf.replace("\r\n", "\n");
    cr.replace("\r\n", "\r");
    lfcr.replace("\r\n", "\n\r");
    QCOMPARE(TIniDocument::FromBytes(lf), expected);
    QCOMPARE(TIniDocument::FromBytes(cr), expected);
    QCOMPARE(TIniDocument::FromBytes(lfcr), expected);
    QCOMPARE(TIniDocument::FromBytes(mixed), expected);
    QCOMPARE(TIniDocument::FromBytes(lf).ToBytes(), QByteArray("[A]\r\nk=v\r\nbare\r\n\r\n[B]\r\nx=y\r\n\r\n"));
}

void TestIniDocument::lfCrEndsTwoLines()
{
    // "a" LF CR "b": the CR after the LF ends an empty line of its own, so
    // "b" is a line of its own too (not glued to anything).
    const TIniDocument doc = TIniDocument::FromBytes("[A]\n\ra\n\rb");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|bare:a|bare:b"));
}

void TestIniDocument::lastLineWithoutLineEnd()
{
    QCOMPARE(Describe(TIniDocument::FromBytes("[A]\r\nk=v")), QStringLiteral("[A]|k=v"));
    QCOMPARE(Describe(TIniDocument::FromBytes("[A]")), QStringLiteral("[A]"));
}

void TestIniDocument::trimsEveryCharacterUpToCode32()
{
    // The literal is split after \x1F because the A that follows would otherwise count as a hex
    // digit.
    const QByteArray file = Bytes("\t \x01[ \x1F" "A\x02 ]\x1F\x7F\r\n")
        + Bytes("\x00\x0B key\x01 \x0C=\t\x14 value 1 \x1F\x20\r\n")
        + "  \t  \r\n"        // only blanks: an empty line
        + "\x7F" "k2=v\xA0\r\n"; // DEL (127) and NBSP (A0) are kept
    const TIniDocument doc = TIniDocument::FromBytes(file);
    // The header line ends in DEL, so it is no header: a lone line ahead of any section.
    QCOMPARE(Describe(doc), QString());

    const TIniDocument doc2 = TIniDocument::FromBytes(
        Bytes("\t \x01[ \x1F" "A\x02 ]\x1F\r\n")
        + Bytes("\x00\x0B key\x01 \x0C=\t\x14 value 1 \x1F\x20\r\n")
        + "  \t  \r\n"
        + "\x7F" "k2=v\xA0\r\n");
    // Trimming applies to the whole line, to the name within the brackets and to both sides of the
    // equals sign. The blank inside "value 1" is not at an end and stays.
    QCOMPARE(Describe(doc2), QString::fromUtf8("[A]|key=value 1|\u007Fk2=v\u00A0"));
}

void TestIniDocument::commentsAndEmptyLinesAreDropped()
{
    // Only a semicolon that comes first after trimming makes a comment. In "k=;v" it belongs to
    // the value, and '#' has no special meaning.
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n;c=1\r\n  ; indented\r\n\r\nk=;v\r\n#hash=1\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|k=;v|#hash=1"));
}

void TestIniDocument::headers_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("document");
    // Qt Test stores a plain string literal in a data row as a QString, which is why the second
    // column needs no conversion.
    QTest::newRow("plain") << QByteArray("[A]\r\nk=1") << "[A]|k=1";
    QTest::newRow("blanks inside") << QByteArray("[  A b \t]\r\nk=1") << "[A b]|k=1";
    QTest::newRow("empty name") << QByteArray("[]\r\nk=1") << "[]|k=1";
    QTest::newRow("lone [") << QByteArray("[A]\r\n[\r\n") << "[A]|bare:[";
    QTest::newRow("lone ]") << QByteArray("[A]\r\n]\r\n") << "[A]|bare:]";
    // A header must end in ']' after trimming. This line does not, so it becomes a bare entry and
    // k=1 still goes to section A.
    QTest::newRow("comment after header") << QByteArray("[A]\r\n[Grid] ; puzzle\r\nk=1")
                                          << "[A]|bare:[Grid] ; puzzle|k=1";
    // Only the outer pair of brackets is removed: the names are "a]b" and "[c]".
    QTest::newRow("bracket inside") << QByteArray("[a]b]\r\n[[c]]\r\n") << "[a]b]|[[c]]";
    // The header check comes before the split at '=', otherwise this line would become an entry.
    // The last row is the reverse: it ends in c, so it is an entry with the key "[b]".
    QTest::newRow("equals in name") << QByteArray("[a=b]\r\nk=1") << "[a=b]|k=1";
    QTest::newRow("key looking like header") << QByteArray("[A]\r\n[b]=c\r\n") << "[A]|[b]=c";
}

void TestIniDocument::headers()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, document);
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(Describe(doc), document);
    // The input need not be in written form, so the comparison is between documents: what is
    // written must parse to the same content.
    QCOMPARE(TIniDocument::FromBytes(doc.ToBytes()), doc);
}

void TestIniDocument::repeatedHeaderIgnoredWithItsLines()
{
    // A repeated name switches reading off until a header with a new name appears. [GRID] and
    // [grid ] both match Grid, so "0,0=1" and "more" vanish; [Other] switches it on again, and the
    // later [Grid] and [other] switch it off once more.
    const TIniDocument doc = TIniDocument::FromBytes(
        "[Grid]\r\n0,1=1\r\n[GRID]\r\n0,0=1\r\n[grid ]\r\nmore\r\n[Other]\r\nx=y\r\n[Grid]\r\n0,2=1\r\n"
        "[other]\r\nz=w\r\n[Third]\r\nt=1\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[Grid]|0,1=1|[Other]|x=y|[Third]|t=1"));
}

void TestIniDocument::linesAheadOfFirstHeaderIgnored()
{
    // "[Grid] ; x" does not open a section, so it is one more line without a home, like the two
    // before it.
    const TIniDocument doc = TIniDocument::FromBytes("k=v\r\nbare\r\n[Grid] ; x\r\n[A]\r\nk=w\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|k=w"));
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=w\r\n\r\n"));
}

void TestIniDocument::entriesSplitAtFirstEquals()
{
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n k \t= = v = \r\n=x\r\nk2=\r\nk3 =\r\n");
    QCOMPARE(doc.EntryCount(0), 4);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(doc.Entry(0, 0), (TIniEntry{"k", "= v =", false}));
    QCOMPARE(doc.Entry(0, 1), (TIniEntry{"", "x", false}));
    QCOMPARE(doc.Entry(0, 2), (TIniEntry{"k2", "", false}));
    QCOMPARE(doc.Entry(0, 3), (TIniEntry{"k3", "", false}));
    // Blanks around the first '=' are not restored. Key "k" and value "= v =" give "k== v =",
    // which splits the same way when read again.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk== v =\r\n=x\r\nk2=\r\nk3=\r\n\r\n"));
}

void TestIniDocument::bareEntriesWrittenAsRead()
{
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n  just some words \r\n0,0\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|bare:just some words|bare:0,0"));
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\njust some words\r\n0,0\r\n\r\n"));
}

void TestIniDocument::namesCompareAfterFullUpperCasing()
{
    // Qt's upper-casing is the full mapping: ß becomes SS.
    QCOMPARE(QString::fromUtf8("straße").toUpper(), QStringLiteral("STRASSE"));
    // One letter may fold to two, as the ligature ﬀ becomes FF, so a folded name can be longer
    // than the original and positions in the two do not correspond.
    QCOMPARE(TIniDocument::FoldName(QString::fromUtf8("Straße ǆ ﬀ")), QString::fromUtf8("STRASSE Ǆ FF"));

    const TIniDocument doc = TIniDocument::FromBytes(
        "\xEF\xBB\xBF" + QString::fromUtf8("[Straße]\r\nÄrger=1\r\n[STRASSE]\r\nx=1\r\n[Grıd]\r\n").toUtf8());
    // [STRASSE] folds to the same name as [Straße] and is dropped with x=1, leaving Straße and
    // Grıd.
    QCOMPARE(doc.SectionCount(), 2);
    QCOMPARE(doc.FindSection(u"strasse"), 0);
    QCOMPARE(doc.SectionName(doc.FindSection(u"STRASSE")), QString::fromUtf8("Straße"));
    QCOMPARE(doc.FindSection(u"STRAßE"), 0);
    QCOMPARE(doc.FindEntry(doc.FindSection(QString::fromUtf8("straße")), QString::fromUtf8("äRGER")), 0);
    // Dotless ı upper-cases to I, so this section answers to "Grid".
    QCOMPARE(doc.SectionName(doc.FindSection(u"Grid")), QString::fromUtf8("Grıd"));
    QCOMPARE(doc.FindSection(u"Strase"), -1);
    // Folding changes case but does not remove accents: Ärger becomes ÄRGER, which differs from
    // ARGER.
    QCOMPARE(doc.FindEntry(0, u"Arger"), -1);
}

void TestIniDocument::firstMatchWinsAndKeepsFirstLetters()
{
    // Repeated keys within a section are all kept, unlike repeated sections: Abc holds three
    // entries, while [aBC] is dropped along with Key=3.
    TIniDocument doc = TIniDocument::FromBytes("[Abc]\r\nKey=1\r\nKEY=2\r\nkey\r\n[aBC]\r\nKey=3\r\n");
    const qsizetype section = doc.FindSection(u"ABC");
    QCOMPARE(section, 0);
    QCOMPARE(doc.SectionName(section), QStringLiteral("Abc"));
    QCOMPARE(doc.EntryValue(section, doc.FindEntry(section, u"key")), QStringLiteral("1"));
    QCOMPARE(doc.FindEntry(section, u"kEy"), 0);
    doc.SetValue(doc.SectionForWriting(u"ABC"), u"KEY", u"9");
    // Only the first match changes, and it keeps its spelling Key although KEY was passed in.
    QCOMPARE(doc.ToBytes(), QByteArray("[Abc]\r\nKey=9\r\nKEY=2\r\nkey\r\n\r\n"));
}

void TestIniDocument::setValueInPlaceOrAtEnd()
{
    TIniDocument doc = TIniDocument::FromBytes("[A]\r\nb\r\nb=2\r\nc=3\r\n");
    const qsizetype section = doc.SectionForWriting(u"a");
    doc.SetValue(section, u"B", u"x"); // the bare entry gets a value
    doc.SetValue(section, u"d", u"4");
    doc.SetValue(section, u"D", u"5"); // finds the one just added
    // The bare b comes before b=2, so it is the one that receives x. The last entry keeps the d of
    // the first call, with the value from the second.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nb=x\r\nb=2\r\nc=3\r\nd=5\r\n\r\n"));
}

void TestIniDocument::sectionForWritingAddsAtEnd()
{
    TIniDocument doc = TIniDocument::FromBytes("[A]\r\n[B]\r\n");
    doc.SetValue(doc.SectionForWriting(u"C"), u"k", u"v");
    // The lower-case c finds the section just added, so k2 joins it and the header keeps its
    // capital C.
    doc.SetValue(doc.SectionForWriting(u"c"), u"k2", u"v2");
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\n\r\n[B]\r\n\r\n[C]\r\nk=v\r\nk2=v2\r\n\r\n"));
}

void TestIniDocument::lookupAfterAppendSeesNewEntries()
{
    TIniDocument doc = TIniDocument::FromBytes("[S]\r\n[T]\r\nt=1\r\n[U]\r\nu=1\r\n");
    // The miss comes first on purpose: a lookup that remembered it would fail to see the entry
    // appended next.
    QCOMPARE(doc.FindEntry(0, u"a"), -1);
    doc.AppendEntry(0, u"a", u"1", false);
    QCOMPARE(doc.FindEntry(0, u"A"), 0);
    // AppendEntry does not look for an existing key, so A=2 becomes a second entry beside a=1.
    // SetValue would have replaced the value instead.
    doc.AppendEntry(0, u"A", u"2", false);
    QCOMPARE(doc.EntryValue(0, doc.FindEntry(0, u"a")), QStringLiteral("1"));
    // Lookups in other sections between additions.
    QCOMPARE(doc.FindEntry(2, u"U"), 0);
    doc.AppendEntry(1, u"b", QStringView(), true);
    QCOMPARE(doc.FindEntry(1, u"B"), 1);
    doc.SetValue(0, u"b", u"3");
    // SetValue found no b in section 0 and appended it after a and A, hence index 2. The b in
    // section 1 does not count.
    QCOMPARE(doc.FindEntry(0, u"b"), 2);
    QCOMPARE(doc.ToBytes(), QByteArray("[S]\r\na=1\r\nA=2\r\nb=3\r\n\r\n[T]\r\nt=1\r\nb\r\n\r\n[U]\r\nu=1\r\n\r\n"));
    QCOMPARE(TIniDocument::FromBytes(doc.ToBytes()), doc);
}

// Supplies a main that runs the slots without creating an application object. The .moc include is
// needed because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
