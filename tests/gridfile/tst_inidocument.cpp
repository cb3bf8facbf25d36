#include "TIniDocument.h"
#include "TTextCodec.h"

#include "DocumentLines.h"
#include "TextBytes.h"

#include <QTest>

// The INI document on bytes in memory: lines, sections, entries, names
// and the text written back.
class TestIniDocument : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots by name and calls a slot ending in _data ahead of the slot it is
    // named after. Renaming one of such a pair alone leaves the other without its rows.
    void emptyInputIsEmptyCodePageDocument();
    void documentWithoutFileWritesNothing();
    void writesCrLfAndEmptyLineAfterEachSection();

    void lineEndStylesReadAlike();
    void lfCrEndsTwoLines();
    void lastLineWithoutLineEnd();
    void trimsEveryCharacterUpToCode32();
    void commentsAndEmptyLinesAreDropped();
    void headers_data();
    void headers();
    void repeatedHeaderIgnoredWithItsLines();
    void repeatsAmongManySections_data();
    void repeatsAmongManySections();
    void linesAheadOfFirstHeaderIgnored();
    void entriesSplitAtFirstEquals();
    void bareEntriesWrittenAsRead();

    void namesCompareAfterFullUpperCasing();
    void namesAboveTheBasicPlane();
    void namesBeyondAsciiMatchByUpperCase_data();
    void namesBeyondAsciiMatchByUpperCase();
    void keysOfTheBasicPlaneFoundByTheirUpperCase();
    void firstMatchWinsAndKeepsFirstLetters();
    void setValueInPlaceOrAtEnd();
    void setValuesMovesTextBothWays_data();
    void setValuesMovesTextBothWays();
    void sectionForWritingAddsAtEnd();
    void lookupAfterAppendSeesNewEntries();
};

// An empty document shows nothing of its encoding, so text has to be added before the choice
// becomes visible in the bytes.
void TestIniDocument::emptyInputIsEmptyCodePageDocument()
{
    TIniDocument doc = TIniDocument::FromBytes(QByteArrayView());
    QCOMPARE(Describe(doc), QString());
    QCOMPARE(doc.ToBytes(), QByteArray());
    // Written in the code page, without a mark.
    SetValue(doc, u"A", u"k", QString::fromUtf8("ä€"));
    // One byte for each of the two letters proves the code page; UTF-8 would give C3 A4 E2 82 AC.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=\xE4\x80\r\n\r\n"));
}

// A default-constructed document has to behave like one read from empty input, including the
// encoding it takes for text added later.
void TestIniDocument::documentWithoutFileWritesNothing()
{
    TIniDocument doc;
    QCOMPARE(doc.ToBytes(), QByteArray());
    SetValue(doc, u"A", u"k", QString::fromUtf8("v€"));
    // No mark: the system code page is Windows-1252.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=v\x80\r\n\r\n"));
}

// The input has bare LF and no empty lines, so the CR and the empty lines in the result come from
// the writer. [B] shows that a section without entries still gets its empty line, and "x=" that an
// empty value keeps its equals sign.
void TestIniDocument::writesCrLfAndEmptyLineAfterEachSection()
{
    const TIniDocument doc = TIniDocument::FromBytes("[A]\nk=v\nbare\n[B]\n[C]\nx=\n");
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=v\r\nbare\r\n\r\n[B]\r\n\r\n[C]\r\nx=\r\n\r\n"));
}

void TestIniDocument::lineEndStylesReadAlike()
{
    // This sample has an empty line inside a section and no line end after its last line, so both
    // cases are tried in each style below.
    const QByteArray crlf = "[A]\r\nk=v\r\n\r\nbare\r\n[B]\r\nx=y";
    const QByteArray expected = TIniDocument::FromBytes(crlf).ToBytes();
    QCOMPARE(Describe(TIniDocument::FromBytes(crlf)), QStringLiteral("[A]|k=v|bare:bare|[B]|x=y"));
    // The surplus line ends, as in "k=v\r\r\n" and "bare\n\r", can yield nothing but empty lines,
    // and those are dropped. That is why the mixed text has to give the same document.
    QByteArray lf = crlf, cr = crlf, lfcr = crlf, mixed = "[A]\nk=v\r\r\nbare\n\r[B]\rx=y\r\n";
    // The QByteArray copies share their data until one is changed, so replacing here leaves crlf
    // and the other copies as they were.
    lf.replace("\r\n", "\n");
    cr.replace("\r\n", "\r");
    lfcr.replace("\r\n", "\n\r");
    QCOMPARE(TIniDocument::FromBytes(lf).ToBytes(), expected);
    QCOMPARE(TIniDocument::FromBytes(cr).ToBytes(), expected);
    QCOMPARE(TIniDocument::FromBytes(lfcr).ToBytes(), expected);
    QCOMPARE(TIniDocument::FromBytes(mixed).ToBytes(), expected);
    // The value in expected was itself made by ToBytes, so the comparisons above show agreement
    // alone; this literal pins the actual bytes.
    QCOMPARE(TIniDocument::FromBytes(lf).ToBytes(), QByteArray("[A]\r\nk=v\r\nbare\r\n\r\n[B]\r\nx=y\r\n\r\n"));
}

void TestIniDocument::lfCrEndsTwoLines()
{
    // "a" LF CR "b": the CR after the LF ends an empty line of its own, so
    // "b" is a line of its own too (not glued to anything).
    const TIniDocument doc = TIniDocument::FromBytes("[A]\n\ra\n\rb");
    // The empty lines leave no trace in the Describe text, so the two bare entries follow the
    // header directly.
    QCOMPARE(Describe(doc), QStringLiteral("[A]|bare:a|bare:b"));
}

// The end of the input closes the last line as a line end would, for an entry as well as for a
// header with nothing after it.
void TestIniDocument::lastLineWithoutLineEnd()
{
    QCOMPARE(Describe(TIniDocument::FromBytes("[A]\r\nk=v")), QStringLiteral("[A]|k=v"));
    QCOMPARE(Describe(TIniDocument::FromBytes("[A]")), QStringLiteral("[A]"));
}

void TestIniDocument::trimsEveryCharacterUpToCode32()
{
    // Bytes is needed where a literal holds a NUL, since a plain conversion to QByteArray stops
    // there. The literal is split after \x1F because a hex escape takes in all hex digits that
    // follow, and A is one.
    const QByteArray file = Bytes("\t \x01[ \x1F" "A\x02 ]\x1F\x7F\r\n")
        + Bytes("\x00\x0B key\x01 \x0C=\t\x14 value 1 \x1F\x20\r\n")
        + "  \t  \r\n"        // only blanks: an empty line
        + "\x7F" "k2=v\xA0\r\n"; // DEL (127) and NBSP (A0) are kept
    const TIniDocument doc = TIniDocument::FromBytes(file);
    // The header line ends in DEL, so it is no header: a lone line ahead of any section.
    QCOMPARE(Describe(doc), QString());

    // The same lines without the DEL after the bracket: now the header counts and the entries
    // below it are kept.
    const TIniDocument doc2 = TIniDocument::FromBytes(
        Bytes("\t \x01[ \x1F" "A\x02 ]\x1F\r\n")
        + Bytes("\x00\x0B key\x01 \x0C=\t\x14 value 1 \x1F\x20\r\n")
        + "  \t  \r\n"
        + "\x7F" "k2=v\xA0\r\n");
    // Trimming works on the ends alone, so the blank inside "value 1" stays. 7F and A0 lie above
    // 32 and therefore stay even at the ends.
    QCOMPARE(Describe(doc2), QString::fromUtf8("[A]|key=value 1|\u007Fk2=v\u00A0"));
}

void TestIniDocument::commentsAndEmptyLinesAreDropped()
{
    // A semicolon makes a comment only as the first character left after trimming, so "k=;v" keeps
    // it as its value. A hash sign has no such meaning, and "#hash=1" is an ordinary entry.
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n;c=1\r\n  ; indented\r\n\r\nk=;v\r\n#hash=1\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|k=;v|#hash=1"));
}

// A trimmed line is a header when it starts with [ and ends with a separate ]; these rows try the
// borders of that rule. The file column needs an explicit QByteArray, because Qt Test stores a
// plain literal as QString, which suits the document column.
void TestIniDocument::headers_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("document");
    QTest::newRow("plain") << QByteArray("[A]\r\nk=1") << "[A]|k=1";
    QTest::newRow("blanks inside") << QByteArray("[  A b \t]\r\nk=1") << "[A b]|k=1";
    // An empty name is allowed and opens a section like any other.
    QTest::newRow("empty name") << QByteArray("[]\r\nk=1") << "[]|k=1";
    QTest::newRow("lone [") << QByteArray("[A]\r\n[\r\n") << "[A]|bare:[";
    QTest::newRow("lone ]") << QByteArray("[A]\r\n]\r\n") << "[A]|bare:]";
    // With the comment behind it the line no longer ends in ], so it becomes a bare entry and k=1
    // stays in section A.
    QTest::newRow("comment after header") << QByteArray("[A]\r\n[Grid] ; puzzle\r\nk=1")
                                          << "[A]|bare:[Grid] ; puzzle|k=1";
    // Just the outer pair of brackets is taken off: the names are "a]b" and "[c]".
    QTest::newRow("bracket inside") << QByteArray("[a]b]\r\n[[c]]\r\n") << "[a]b]|[[c]]";
    // The header test comes before the split at the equals sign, so "[a=b]" is a section. "[b]=c"
    // in the next row ends in c, fails that test and is split into the key "[b]" and the value
    // "c".
    QTest::newRow("equals in name") << QByteArray("[a=b]\r\nk=1") << "[a=b]|k=1";
    QTest::newRow("key looking like header") << QByteArray("[A]\r\n[b]=c\r\n") << "[A]|[b]=c";
}

void TestIniDocument::headers()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, document);
    const TIniDocument doc = TIniDocument::FromBytes(file);
    QCOMPARE(Describe(doc), document);
    // Text once written has to read and write back unchanged, which also proves that an odd name
    // survives the trip.
    QCOMPARE(TIniDocument::FromBytes(doc.ToBytes()).ToBytes(), doc.ToBytes());
}

void TestIniDocument::repeatedHeaderIgnoredWithItsLines()
{
    // Sections are not merged: [GRID] and [grid ] equal [Grid] once trimmed and upper-cased, so
    // "0,0=1" and "more" are lost rather than added to it. The next header with a new name, such
    // as [Other], ends the skipping.
    const TIniDocument doc = TIniDocument::FromBytes(
        "[Grid]\r\n0,1=1\r\n[GRID]\r\n0,0=1\r\n[grid ]\r\nmore\r\n[Other]\r\nx=y\r\n[Grid]\r\n0,2=1\r\n"
        "[other]\r\nz=w\r\n[Third]\r\nt=1\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[Grid]|0,1=1|[Other]|x=y|[Third]|t=1"));
    // A repeat as the last header, its lines running to the end of the file.
    QCOMPARE(Describe(TIniDocument::FromBytes("[A]\r\na=1\r\n[B]\r\n[a]\r\nx=2\r\ny")), QStringLiteral("[A]|a=1|[B]"));
}

// The counts vary how many names the search for repeats has to hold at once. The last row gives
// the longest text again as UTF-16, and the expected outcome follows the same rule in all rows.
void TestIniDocument::repeatsAmongManySections_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<bool>("utf16");
    QTest::newRow("one bucket") << 200 << false;
    QTest::newRow("a few buckets") << 600 << false;
    QTest::newRow("many buckets") << 20000 << false;
    QTest::newRow("many buckets, UTF-16 read in place") << 20000 << true;
}

// Each name comes back, in other letters, under a later header between new
// ones, and the repeat and its line are dropped wherever the names' hashes
// put them.
void TestIniDocument::repeatsAmongManySections()
{
    QFETCH(int, sections);
    QFETCH(bool, utf16);
    QByteArray file;
    QStringList expected;
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        file += "[Name " + n + "]\r\nk=" + n + "\r\n";
        expected << "[Name " + QString::number(i) + "]" << "k=" + QString::number(i);
        // Every third pass repeats a name already read, as i / 2 is never above i: i = 2 repeats
        // "Name 1", i = 5 "Name 2", i = 8 "Name 4". The new header of the next pass must then end
        // the skipping.
        if (i % 3 == 2)
            file += "[NAME " + QByteArray::number(i / 2) + "]\r\nk=repeat\r\n";
    }
    // The first name of all comes back last, and its line runs to the end of the file without a
    // line end.
    file += "[name 0]\r\nlast=repeat";
    // The false asks for little-endian units and has to agree with the mark FF FE put in front.
    if (utf16)
        file = "\xFF\xFE" + Utf16(QString::fromLatin1(file), false);
    QCOMPARE(Describe(TIniDocument::FromBytes(file)), expected.join(u'|'));
}

void TestIniDocument::linesAheadOfFirstHeaderIgnored()
{
    // "[Grid] ; x" is no header because of the text after the bracket, so it opens no section and
    // is dropped with the two lines before it.
    const TIniDocument doc = TIniDocument::FromBytes("k=v\r\nbare\r\n[Grid] ; x\r\n[A]\r\nk=w\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|k=w"));
    // Ignored lines are gone for good: writing does not bring them back.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk=w\r\n\r\n"));
}

void TestIniDocument::entriesSplitAtFirstEquals()
{
    // In the first entry the key is "k" and all after the first equals sign is value, trimmed at
    // its ends to "= v =". "=x" has an empty key and is still an entry.
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n k \t= = v = \r\n=x\r\nk2=\r\nk3 =\r\n");
    // One header and four entries.
    QCOMPARE(DocumentLines(doc).size(), 5);
    QCOMPARE(ValueOf(doc, u"A", u"k"), QStringLiteral("= v ="));
    QCOMPARE(ValueOf(doc, u"A", u""), QStringLiteral("x"));
    // An equals sign with nothing behind it gives an empty value, which differs from the "-" of a
    // missing one.
    QCOMPARE(ValueOf(doc, u"A", u"k2"), QString(""));
    QCOMPARE(ValueOf(doc, u"A", u"k3"), QString(""));
    // Blanks around the separator are not kept. "k== v =" is the key, the separator and the value
    // "= v =", so reading it again gives the same split.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nk== v =\r\n=x\r\nk2=\r\nk3=\r\n\r\n"));
}

void TestIniDocument::bareEntriesWrittenAsRead()
{
    // Trimming takes the outer blanks and leaves those between the words.
    const TIniDocument doc = TIniDocument::FromBytes("[A]\r\n  just some words \r\n0,0\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[A]|bare:just some words|bare:0,0"));
    // A bare entry has no value, though its key is found.
    QCOMPARE(ValueOf(doc, u"A", u"0,0"), QStringLiteral("-"));
    // The writer adds no equals sign to a bare entry; with one it would be read back as an entry
    // with an empty value.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\njust some words\r\n0,0\r\n\r\n"));
}

void TestIniDocument::namesCompareAfterFullUpperCasing()
{
    // Qt's upper-casing is the full mapping: ß becomes SS.
    QCOMPARE(QString::fromUtf8("straße").toUpper(), QStringLiteral("STRASSE"));
    // Upper-casing can change the length, so names cannot be ruled out by comparing lengths first:
    // ß gives two letters, as does the ligature ﬀ, while 𐐨 is a surrogate pair that has to be
    // mapped as one character. The mark in front is needed, since without it the bytes would be
    // read in the code page.
    const TIniDocument folds = TIniDocument::FromBytes(
        "\xEF\xBB\xBF" + QString::fromUtf8("[Straße ǆ ﬀ 𐐨]\r\nﬁ=1\r\n").toUtf8());
    QCOMPARE(ValueOf(folds, QString::fromUtf8("STRASSE Ǆ FF 𐐀"), u"FI"), QStringLiteral("1"));

    // [STRASSE] counts as a repeat of [Straße], so its x=1 is dropped, and the lookup of x below
    // finds nothing.
    TIniDocument doc = TIniDocument::FromBytes(
        "\xEF\xBB\xBF" + QString::fromUtf8("[Straße]\r\nÄrger=1\r\n[STRASSE]\r\nx=1\r\n[Grıd]\r\n").toUtf8());
    QCOMPARE(Describe(doc), QString::fromUtf8("[Straße]|Ärger=1|[Grıd]"));
    QCOMPARE(ValueOf(doc, u"strasse", QString::fromUtf8("ärger")), QStringLiteral("1"));
    QCOMPARE(ValueOf(doc, QString::fromUtf8("STRAßE"), QString::fromUtf8("ÄRGER")), QStringLiteral("1"));
    QCOMPARE(ValueOf(doc, u"STRASSE", u"x"), QStringLiteral("-"));
    // Matching folds case and nothing else: "Strase" gives STRASE, one S short, and "Arger" lacks
    // the umlaut.
    QCOMPARE(ValueOf(doc, u"Strase", QString::fromUtf8("Ärger")), QStringLiteral("-"));
    QCOMPARE(ValueOf(doc, QString::fromUtf8("Straße"), u"Arger"), QStringLiteral("-"));
    // Dotless ı upper-cases to I, so this section answers to "Grid"; the
    // first section answers to "STRASSE" and keeps its letters.
    SetValue(doc, u"Grid", u"0,0", u"1");
    SetValue(doc, u"STRASSE", u"n", u"v");
    // Both values landed in existing sections, and no [Grid] or [STRASSE] was added.
    QCOMPARE(Describe(doc), QString::fromUtf8("[Straße]|Ärger=1|n=v|[Grıd]|0,0=1"));
}

// Every character above U+FFFF that has an upper-case form, in one header
// each: found by Qt's upper-casing of it, and only there.
void TestIniDocument::namesAboveTheBasicPlane()
{
    QString text = QStringLiteral("[Grid]\r\n");
    QStringList upper;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const QString name = QString::fromUcs4(&c, 1);
        // Keeps just the characters that upper-casing changes; each is two UTF-16 units long in
        // the name.
        if (name.toUpper() != name) {
            // The value is the size of upper before the append, so it equals the index its
            // upper-case form is about to get, starting at 0.
            text += u'[' + name + QStringLiteral("]\r\nk=") + QString::number(upper.size()) + QStringLiteral("\r\n");
            upper.append(name.toUpper());
        }
    }
    // Without this check an empty list would let the loop below pass with nothing tested.
    QVERIFY(upper.size() > 200);
    const TIniDocument doc = TIniDocument::FromBytes("\xEF\xBB\xBF" + text.toUtf8());
    for (qsizetype i = 0; i < upper.size(); ++i) {
        // Comparing with the index proves that the right section was found, not merely some
        // section. Two names with one upper-case form would fail here, as the later header would
        // have been dropped as a repeat.
        QCOMPARE(ValueOf(doc, upper[i], u"k"), QString::number(i));
        QCOMPARE(ValueOf(doc, upper[i].toLower(), u"K"), QString::number(i));
    }
}

// Upper-casing, not case folding: the Kelvin sign and the dotted I are
// capitals already, so they upper-case to themselves and match no ASCII
// name, while the long s and the dotless i upper-case to ASCII letters and
// match them.
void TestIniDocument::namesBeyondAsciiMatchByUpperCase_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("match");
    const QString kelvin(QChar(0x212A)), longS(QChar(0x017F)), dotless(QChar(0x0131)), dotted(QChar(0x0130));
    QTest::newRow("long s, wanted S") << longS << QStringLiteral("S") << true;
    QTest::newRow("long s, wanted s") << longS << QStringLiteral("s") << true;
    QTest::newRow("long s in a word") << QStringLiteral("cla") + longS + longS << QStringLiteral("CLASS") << true;
    QTest::newRow("s, wanted long s") << QStringLiteral("s") << longS << true;
    QTest::newRow("Kelvin sign, wanted k") << kelvin << QStringLiteral("k") << false;
    QTest::newRow("Kelvin sign, wanted K") << kelvin << QStringLiteral("K") << false;
    QTest::newRow("K, wanted Kelvin sign") << QStringLiteral("K") << kelvin << false;
    QTest::newRow("Kelvin sign, wanted itself") << kelvin + QStringLiteral("ey") << kelvin + QStringLiteral("EY") << true;
    QTest::newRow("dotless i, wanted I") << dotless << QStringLiteral("I") << true;
    QTest::newRow("dotless i, wanted i") << dotless << QStringLiteral("i") << true;
    QTest::newRow("dotless i in Grid") << QStringLiteral("gr") + dotless + QStringLiteral("d") << QStringLiteral("Grid") << true;
    QTest::newRow("dotted I, wanted i") << dotted << QStringLiteral("i") << false;
    QTest::newRow("dotted I, wanted I") << dotted << QStringLiteral("I") << false;
    QTest::newRow("i, wanted dotted I") << QStringLiteral("i") << dotted << false;
    QTest::newRow("dotted I, wanted itself") << dotted << dotted << true;
    QTest::newRow("fullwidth digits, wanted a cell key") << QString::fromUtf8("０,０") << QStringLiteral("0,0") << false;
}

void TestIniDocument::namesBeyondAsciiMatchByUpperCase()
{
    QFETCH(QString, key);
    QFETCH(QString, wanted);
    QFETCH(bool, match);
    const QString text = u'[' + key + QStringLiteral("]\r\n") + key + QStringLiteral("=1\r\n");
    const TIniDocument doc = TIniDocument::FromBytes("\xEF\xBB\xBF" + text.toUtf8());
    // Among 25 other wanted keys, as a grid is read.
    QList<QString> keys;
    for (int i = 0; i < 25; ++i)
        keys.append(QString::number(i / 5) + u',' + QString::number(i % 5));
    keys.append(wanted);
    const QList<std::optional<QStringView>> values = doc.FindValues(wanted, QList<QStringView>(keys.begin(), keys.end()));
    QCOMPARE(values.back().has_value(), match);
    QCOMPARE(ValueOf(doc, key, wanted), match ? QStringLiteral("1") : QStringLiteral("-"));
}

// Each character of the basic plane that upper-cases to something else is a
// key of its own, looked for alone by its upper-case form: a look-up that
// passed over any of them unfolded would miss it. The first key of that form
// answers.
void TestIniDocument::keysOfTheBasicPlaneFoundByTheirUpperCase()
{
    QString text = QStringLiteral("[A]\r\n");
    QStringList keys;
    for (char16_t u = 0x21; u < 0xFFFE; ++u) {
        const QString key(QChar{u});
        if (QChar::isSurrogate(u) || u == u'=' || u == u';' || key.toUpper() == key)
            continue;
        text += key + u'=' + QString::number(keys.size()) + QStringLiteral("\r\n");
        keys.append(key);
    }
    QVERIFY(keys.size() > 1000);
    const TIniDocument doc = TIniDocument::FromBytes("\xEF\xBB\xBF" + text.toUtf8());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString upper = keys[i].toUpper();
        qsizetype first = 0;
        while (keys[first].toUpper() != upper)
            ++first;
        QCOMPARE(ValueOf(doc, u"A", upper), QString::number(first));
    }
}

void TestIniDocument::firstMatchWinsAndKeepsFirstLetters()
{
    // Repeated keys are treated unlike repeated sections: all three lines stay in the section,
    // while [aBC] is dropped with its entry.
    TIniDocument doc = TIniDocument::FromBytes("[Abc]\r\nKey=1\r\nKEY=2\r\nkey\r\n[aBC]\r\nKey=3\r\n");
    QCOMPARE(Describe(doc), QStringLiteral("[Abc]|Key=1|KEY=2|bare:key"));
    QCOMPARE(ValueOf(doc, u"ABC", u"key"), QStringLiteral("1"));
    QCOMPARE(ValueOf(doc, u"ABC", u"kEy"), QStringLiteral("1"));
    SetValue(doc, u"ABC", u"KEY", u"9");
    // Setting changed the first match alone, and the entry kept the letters "Key" from the file,
    // not the "KEY" of the call.
    QCOMPARE(doc.ToBytes(), QByteArray("[Abc]\r\nKey=9\r\nKEY=2\r\nkey\r\n\r\n"));
}

void TestIniDocument::setValueInPlaceOrAtEnd()
{
    TIniDocument doc = TIniDocument::FromBytes("[A]\r\nb\r\nb=2\r\nc=3\r\n");
    SetValue(doc, u"a", u"B", u"x"); // the bare entry gets a value
    SetValue(doc, u"a", u"d", u"4");
    SetValue(doc, u"a", u"D", u"5"); // finds the one just added
    // The bare "b" comes first and so takes the value meant for "B", while "b=2" after it stays.
    // "d" was not there and went to the end of the section.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nb=x\r\nb=2\r\nc=3\r\nd=5\r\n\r\n"));
    // Keys of one name set together: the last value wins, in the first
    // entry or in the one line added, with the key first given.
    doc.SetValues(u"A", {u"c", u"e", u"C", u"E", u"f"}, {u"6", u"7", u"8", u"9", u"10"});
    // Keys and values pair up by position. "c" gets 6 and then 8 through "C"; "e" is added with 7
    // and then gets 9 through "E", so one line "e=9" results, ahead of "f" as in the call.
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\nb=x\r\nb=2\r\nc=8\r\nd=5\r\ne=9\r\nf=10\r\n\r\n"));
}

void TestIniDocument::setValuesMovesTextBothWays_data()
{
    // Values that shrink and values that grow in one call move the text
    // after them both ways; the sections after them must still be found.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("written");
    // The value of k1 shrinks from 10 characters to 1 and that of k2 grows from 1 to 17, so the
    // text after them first moves back by 9 and then ends up 7 further on.
    QTest::newRow("shorter, then longer")
        << QByteArray("[A]\r\nk1=long value\r\nk2=v\r\n[Z]\r\nz=9\r\n") << "A" << QStringList{"k1", "k2"}
        << QStringList{"s", "much longer value"}
        << QByteArray("[A]\r\nk1=s\r\nk2=much longer value\r\n\r\n[Z]\r\nz=9\r\n\r\n");
    // Here the first value grows by 18 and the second shrinks by 10, and a line that did not exist
    // is added before [Z].
    QTest::newRow("longer, then shorter, then added")
        << QByteArray("[A]\r\nk1=v\r\nk2=some value\r\n[Z]\r\nz=9\r\n") << "A" << QStringList{"k1", "k2", "k3"}
        << QStringList{"a much longer value", "", "new"}
        << QByteArray("[A]\r\nk1=a much longer value\r\nk2=\r\nk3=new\r\n\r\n[Z]\r\nz=9\r\n\r\n");
    // The keys come in the reverse of their order in the file, so the call cannot count on walking
    // the section once from top to bottom. Section A in front has to stay as it is.
    QTest::newRow("shorter in all, middle section")
        << QByteArray("[A]\r\na=1\r\n[B]\r\nb1=one two\r\nb2=xyz\r\n[Z]\r\nz=9\r\n") << "b" << QStringList{"B2", "b1"}
        << QStringList{"", "1"} << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb1=1\r\nb2=\r\n\r\n[Z]\r\nz=9\r\n\r\n");
    // A bare line grows by the equals sign as well as by its value.
    QTest::newRow("bare lines get values, middle section")
        << QByteArray("[A]\r\na=1\r\n[B]\r\nb1\r\nb2=xyz\r\n[Z]\r\nz=9\r\n") << "B" << QStringList{"b2", "b1"}
        << QStringList{"", "value"} << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb1=value\r\nb2=\r\n\r\n[Z]\r\nz=9\r\n\r\n");
}

void TestIniDocument::setValuesMovesTextBothWays()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, written);
    TIniDocument doc = TIniDocument::FromBytes(file);
    // The lists hold views into keys and values, so both string lists have to live until the call
    // returns.
    doc.SetValues(section, QList<QStringView>(keys.begin(), keys.end()), QList<QStringView>(values.begin(), values.end()));
    QCOMPARE(doc.ToBytes(), written);
    // [Z] lies behind the edited section in each row, so a wrong position after the moves would
    // show here.
    QCOMPARE(ValueOf(doc, u"Z", u"z"), QStringLiteral("9"));
    QCOMPARE(ValueOf(doc, section, keys.back()), values.back());
}

void TestIniDocument::sectionForWritingAddsAtEnd()
{
    // Writing to the missing section "C" creates it after the last one. The second call, with "c",
    // must find that new section instead of adding another.
    TIniDocument doc = TIniDocument::FromBytes("[A]\r\n[B]\r\n");
    SetValue(doc, u"C", u"k", u"v");
    SetValue(doc, u"c", u"k2", u"v2");
    QCOMPARE(doc.ToBytes(), QByteArray("[A]\r\n\r\n[B]\r\n\r\n[C]\r\nk=v\r\nk2=v2\r\n\r\n"));
}

void TestIniDocument::lookupAfterAppendSeesNewEntries()
{
    // S stands first and T and U follow, so an addition to S shifts sections that are looked up
    // later.
    TIniDocument doc = TIniDocument::FromBytes("[S]\r\n[T]\r\nt=1\r\n[U]\r\nu=1\r\n");
    // The failed lookup comes before the addition on purpose: an answer remembered from it would
    // make the next lookup miss the new entry.
    QCOMPARE(ValueOf(doc, u"S", u"a"), QStringLiteral("-"));
    SetValue(doc, u"S", u"a", u"1");
    QCOMPARE(ValueOf(doc, u"S", u"A"), QStringLiteral("1"));
    // Lookups in other sections between additions.
    SetValue(doc, u"T", u"b", u"2");
    QCOMPARE(ValueOf(doc, u"U", u"U"), QStringLiteral("1"));
    QCOMPARE(ValueOf(doc, u"T", u"B"), QStringLiteral("2"));
    QCOMPARE(ValueOf(doc, u"T", u"t"), QStringLiteral("1"));
    // S grows a second time after other sections were searched and changed, and both its old and
    // its new entry must be found.
    SetValue(doc, u"S", u"b", u"3");
    QCOMPARE(ValueOf(doc, u"S", u"b"), QStringLiteral("3"));
    QCOMPARE(ValueOf(doc, u"S", u"a"), QStringLiteral("1"));
    QCOMPARE(doc.ToBytes(), QByteArray("[S]\r\na=1\r\nb=3\r\n\r\n[T]\r\nt=1\r\nb=2\r\n\r\n[U]\r\nu=1\r\n\r\n"));
    QCOMPARE(TIniDocument::FromBytes(doc.ToBytes()).ToBytes(), doc.ToBytes());
}

// No application object is created, as the tests need no event loop. The class with Q_OBJECT is
// defined in a .cpp file, so the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
