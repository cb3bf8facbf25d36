/*
 * Sends bytes through TTextCodec directly and through whole documents, and compares what comes
 * back with what went in. The mark at the start decides the encoding: EF BB BF means UTF-8, FF FE
 * and FE FF the two orders of UTF-16, and anything else Windows-1252. The document remembers that
 * choice, and ToBytes writes the same mark and encoding again. Many of the inputs already have the
 * writer's form, with CR LF and an empty line after each section, so that the output can be
 * compared with the input itself.
 */
#include "Failure.h"
#include "TIniDocument.h"
#include "TTextCodec.h"

#include "DocumentLines.h"
#include "TextBytes.h"

#include <QTest>

// The text codec on bytes in memory: each encoding decoded, and encoded
// back byte for byte, alone and through a document.
class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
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
};

namespace {

// Fills in the encoding by hand instead of calling Split, so the bytes count as UTF-8 although no
// mark precedes them; Split would take them for the code page.
QString DecodeUtf8(QByteArrayView bytes)
{
    TMarkedBytes marked;
    marked.Encoding = TTextEncoding::Utf8;
    marked.Text = bytes;
    return TTextCodec::Decode(marked);
}

} // namespace

void TestTextCodec::codePageMapsWindows1252()
{
    // Between 80 and 9F the code page departs from Latin-1, as in 80 for U+20AC; from A0 on byte
    // and character number agree, as in E4 for U+00E4. The final A is written as \x41 because a
    // plain A would be read as part of the escape before it.
    const QString text = DecodeCodePage("\x80\x8A\x9F\xA0\xE4\xFF\x41");
    QCOMPARE(text, QString::fromUtf8("€Š\u0178\u00A0äÿA"));
    QCOMPARE(TTextCodec::Encode(text, TTextEncoding::CodePage), QByteArray("\x80\x8A\x9F\xA0\xE4\xFF\x41"));
}

void TestTextCodec::codePageUndefinedBytesRoundTrip()
{
    // Windows-1252 gives these five bytes no character. Each decodes to the control character of
    // the same number, 81 to U+0081, so that it can be told apart and written back.
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    const QString text = DecodeCodePage(undefined);
    QCOMPARE(text, QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QCOMPARE(TTextCodec::Encode(text, TTextEncoding::CodePage), undefined);
}

void TestTextCodec::codePageEveryByteComesBack()
{
    // All 256 bytes decode to 256 different characters and encode back.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = DecodeCodePage(all);
    // 256 different characters mean that no two bytes share one; otherwise encoding could not tell
    // which byte to write.
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
    QCOMPARE(TTextCodec::Encode(text, TTextEncoding::CodePage), all);

    // And through a document: every byte but CR and LF inside a value, as
    // names and keys too.
    QByteArray inner;
    // CR and LF would end the line and so cannot be part of a value.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            inner.append(char(b));
    // The x on either side keeps the bytes off the ends of the value, where trimming would take
    // those up to 32, starting with the NUL. The equals sign among them does no harm, since the
    // split is at the first one.
    const QByteArray file = "[S\x81\xFF]\r\n" "k\x8D\x80=x" + inner + "x\r\n\x90\x9D\r\n\r\n";
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(DocumentLines(doc),
             QStringList({DecodeCodePage("[S\x81\xFF]"), DecodeCodePage("k\x8D\x80=x" + inner + "x"),
                          "bare:" + DecodeCodePage("\x90\x9D")}));
    // Names made of bytes without a character have to be found like others.
    QCOMPARE(ValueOf(doc, DecodeCodePage("S\x81\xFF"), DecodeCodePage("k\x8D\x80")), DecodeCodePage("x" + inner + "x"));
    QCOMPARE(doc.ToBytes(), file);
}

void TestTextCodec::codePageWritesQuestionMarkForMissingCharacters()
{
    // Encoding does not fail on what the code page lacks but writes a question mark, so this text
    // cannot be restored. U+0080 is lacking too: byte 80 already stands for the euro sign, so the
    // rule for U+0081 does not extend to it.
    QCOMPARE(TTextCodec::Encode(QString::fromUtf8("a✓\u0080b"), TTextEncoding::CodePage), QByteArray("a??b"));
}

void TestTextCodec::utf8MarkAndTextRoundTrip()
{
    // The text has characters of two, three and four bytes in UTF-8; the last is a surrogate pair
    // once decoded.
    const QByteArray file = "\xEF\xBB\xBF" + QString::fromUtf8("[Größe]\r\nSchlüssel=✓ 𝄞\r\n\r\n").toUtf8();
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(Describe(doc), QString::fromUtf8("[Größe]|Schlüssel=✓ 𝄞"));
    QCOMPARE(doc.ToBytes(), file);
}

void TestTextCodec::utf8MarkOnly()
{
    // A file holding just the mark has no text but still fixes the encoding, so the ä added later
    // is written as C3 A4 and not as E4.
    TIniDocument doc = TIniDocument::FromBytes("\xEF\xBB\xBF");
    QCOMPARE(Describe(doc), QString());
    QCOMPARE(doc.ToBytes(), QByteArray("\xEF\xBB\xBF"));
    SetValue(doc, u"A", u"k", QString::fromUtf8("ä"));
    QCOMPARE(doc.ToBytes(), QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\n\r\n"));
}

void TestTextCodec::invalidUtf8AfterMarkFails_data()
{
    // Each body is put behind a complete UTF-8 mark by the test, and each breaks the encoding in
    // its own way.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("stray continuation") << QByteArray("[A]\r\nk=\x80\r\n");
    QTest::newRow("cut off at end") << QByteArray("[A]\r\nk=\xE2\x82");
    // C3 calls for a second byte from 80 to BF, and 28 is none.
    QTest::newRow("cut off by ASCII") << QByteArray("k=\xC3\x28");
    // Overlong forms use more bytes than the character needs: C0 80 would be U+0000 in two bytes,
    // and F0 8F BF BF further down U+FFFF in four.
    QTest::newRow("overlong C0") << QByteArray("\xC0\x80");
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF");
    QTest::newRow("overlong E0") << QByteArray("\xE0\x80\x80");
    QTest::newRow("overlong F0") << QByteArray("\xF0\x8F\xBF\xBF");
    // ED A0 80 would be U+D800, a number reserved for the halves of UTF-16 pairs, which UTF-8 may
    // not encode.
    QTest::newRow("surrogate D800") << QByteArray("\xED\xA0\x80");
    QTest::newRow("surrogate DFFF") << QByteArray("\xED\xBF\xBF");
    // This would be U+110000, one past the last Unicode character.
    QTest::newRow("above 10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("F5") << QByteArray("\xF5\x80\x80\x80");
    QTest::newRow("FE") << QByteArray("\xFE");
    QTest::newRow("FF") << QByteArray("a\xFF");
    // Behind a whole mark these two bytes are text, namely a three-byte character that is cut off.
    QTest::newRow("second mark half") << QByteArray("\xEF\xBB");
}

void TestTextCodec::invalidUtf8AfterMarkFails()
{
    QFETCH(QByteArray, body);
    try {
        // Bad bytes have to fail on reading, before a document exists. If the call returns, QFAIL
        // fails the row, so it cannot pass without an exception.
        TIniDocument::FromBytes("\xEF\xBB\xBF" + body);
        QFAIL("no failure");
    } catch (const TFailure &failure) {
        QCOMPARE(failure.Message(),
                 QString::fromUtf8("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
        // The message itself has no full stop; the text for display gets one.
        QCOMPARE(FailureDisplayText(failure.Message()), failure.Message() + u'.');
    }
}

void TestTextCodec::validUtf8Edges_data()
{
    // The rows take the first and last character of the encoded lengths, and those on both sides
    // of the surrogate range, D7FF and E000. They are the nearest valid neighbours of the rows
    // that must fail.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("U+0080") << QByteArray("\xC2\x80") << QString(QChar(0x80));
    QTest::newRow("U+07FF") << QByteArray("\xDF\xBF") << QString(QChar(0x7FF));
    QTest::newRow("U+0800") << QByteArray("\xE0\xA0\x80") << QString(QChar(0x800));
    QTest::newRow("U+D7FF") << QByteArray("\xED\x9F\xBF") << QString(QChar(0xD7FF));
    QTest::newRow("U+E000") << QByteArray("\xEE\x80\x80") << QString(QChar(0xE000));
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << QString(QChar(0xFFFF));
    // From here on a character no longer fits into one QChar, so the text is built from its UTF-32
    // value.
    QTest::newRow("U+10000") << QByteArray("\xF0\x90\x80\x80") << QString::fromUcs4(U"\U00010000", 1);
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
    // The explicit length 3 and Bytes keep the NUL from ending the text early.
    QTest::newRow("NUL") << Bytes("a\0b") << QString::fromUtf16(u"a\0b", 3);
}

void TestTextCodec::validUtf8Edges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Checks the decoded text first; the document below then checks that the same bytes come out
    // again.
    QCOMPARE(DecodeUtf8(bytes), text);
    const QByteArray file = "\xEF\xBB\xBF[A]\r\nk=x" + bytes + "x\r\n\r\n";
    QCOMPARE(TIniDocument::FromBytes(file).ToBytes(), file);
}

void TestTextCodec::utf8WithoutMarkIsCodePage()
{
    // Valid UTF-8 without a mark is not detected: the two bytes C3 A4 of ä become the two
    // characters Ã and ¤. Nothing is lost, as each of them goes back to its own byte.
    const QByteArray file = QString::fromUtf8("[A]\r\nk=ä\r\n\r\n").toUtf8();
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(ValueOf(doc, u"A", u"k"), QString::fromUtf8("Ã¤"));
    QCOMPARE(doc.ToBytes(), file);
}

void TestTextCodec::utf16RoundTripKeepsUnpairedSurrogates_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("little-endian") << false;
    QTest::newRow("big-endian") << true;
}

void TestTextCodec::utf16RoundTripKeepsUnpairedSurrogates()
{
    QFETCH(bool, bigEndian);
    // Text that is not valid UTF-16 has to pass unchanged, so a stray half may neither be replaced
    // nor make reading fail.
    QString text = QString::fromUtf8("[Größe 𝄞]\r\nk=");
    text += QChar(0xD800);            // high surrogate alone
    // The x keeps the halves apart; D800 directly before DC00 would be a proper pair for U+10000.
    text += u'x';
    text += QChar(0xDC00);            // low surrogate alone
    text += QStringLiteral("\r\n");
    text += QChar(0xDBFF);            // high surrogate alone as bare entry
    text += QStringLiteral("\r\n\r\n");
    const QByteArray mark = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // The mark and the byte order given to Utf16 have to agree, or the text would be read with its
    // bytes swapped.
    const QByteArray file = mark + Utf16(text, bigEndian);
    const TIniDocument doc = TIniDocument::FromBytes(file);
    // The three units after the equals sign are D800, x and DC00.
    QCOMPARE(DocumentLines(doc), QStringList({QString::fromUtf8("[Größe 𝄞]"), QStringLiteral("k=") + text.mid(text.indexOf(u'=') + 1, 3),
                                              QStringLiteral("bare:") + QChar(0xDBFF)}));
    // A replaced half would show up as U+FFFD here.
    QCOMPARE(ValueOf(doc, QString::fromUtf8("größe 𝄞"), u"K").at(0).unicode(), char16_t(0xD800));
    QCOMPARE(doc.ToBytes(), file);
}

void TestTextCodec::utf16OddTrailingByteIsKept()
{
    // UTF-16 units take two bytes, so the Z appended below is half a unit and belongs to no
    // character.
    const QByteArray text = Utf16(QStringLiteral("[Grid]\r\n0,0=1"), false);
    const TIniDocument doc = TIniDocument::FromBytes("\xFF\xFE" + text + "Z");
    QCOMPARE(Describe(doc), QStringLiteral("[Grid]|0,0=1"));
    // Written back after the text, where it was: no byte is lost or changed.
    const QByteArray written = doc.ToBytes();
    // The writer adds the missing line end and the empty line in front of the odd byte, not behind
    // it.
    QCOMPARE(written, "\xFF\xFE" + Utf16(QStringLiteral("[Grid]\r\n0,0=1\r\n\r\n"), false) + "Z");
    QCOMPARE(TIniDocument::FromBytes(written).ToBytes(), written);

    // A mark followed by a single byte.
    const TIniDocument lone = TIniDocument::FromBytes(Bytes("\xFE\xFF\x00"));
    // Nothing but the mark and the odd byte is there, so the document is empty and still writes
    // all three bytes.
    QCOMPARE(Describe(lone), QString());
    QCOMPARE(lone.ToBytes(), Bytes("\xFE\xFF\x00"));
}

void TestTextCodec::utf16MarkOnly()
{
    QCOMPARE(TIniDocument::FromBytes("\xFF\xFE").ToBytes(), QByteArray("\xFF\xFE"));
    QCOMPARE(TIniDocument::FromBytes("\xFE\xFF").ToBytes(), QByteArray("\xFE\xFF"));
    // Marks are tested in order: EF BB BF, FF FE, FE FF.
    QCOMPARE(TTextCodec::Split(Bytes("\xFF\xFE\x00\x00")).Encoding, TTextEncoding::Utf16LE);
    // These four bytes are also the UTF-32 mark, but FF FE is enough for UTF-16. The remaining 00
    // 00 is one NUL character, which trimming removes, so just the mark is written.
    QCOMPARE(TIniDocument::FromBytes(Bytes("\xFF\xFE\x00\x00")).ToBytes(), QByteArray("\xFF\xFE"));
    // Half a mark is no mark: FF is text in the code page, a line ahead of any section, and so it
    // is missing from the bytes written below.
    TIniDocument lone = TIniDocument::FromBytes("\xFF");
    QCOMPARE(TTextCodec::Split("\xFF").Encoding, TTextEncoding::CodePage);
    SetValue(lone, u"A", u"k", QString::fromUtf8("ä"));
    QCOMPARE(lone.ToBytes(), QByteArray("[A]\r\nk=\xE4\r\n\r\n"));
}

// The moc output that follows holds the slot table of the class above, through which Qt Test finds
// the tests.
QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
