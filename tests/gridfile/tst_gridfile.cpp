/*
 * Checks how a 5 by 5 grid of on/off cells is read from and written to INI-style text, mostly by
 * comparing whole files byte for byte. The first group of tests works in memory on TGridFile and
 * TIniDocument; the later ones let the game of a TGameFixture load and save real files, with its
 * hooks counting refreshes. Fixtures in the test data directory are only read, while saves go to a
 * temporary directory. A typical test copies a fixture there, loads it, sets another grid, saves
 * over the copy and compares the result with text spelled out in the test.
 */
#include "Failure.h"
#include "GameFixture.h"
#include "TGridFile.h"
#include "TIniDocument.h"

#include "SampleFiles.h"
#include "TextBytes.h"

#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The grid file through TGame: cell keys and values, loads and saves byte
// for byte, and a file that is no valid text left as it was.
class TestGridFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot by name and calls it ahead of every test, and again for every row a
    // _data slot supplies.
    void init();

    void cellKeys();
    void wellFormedIntegers_data();
    void wellFormedIntegers();
    void keysThatMatchNoCell();
    void firstEntryWinsAndBareEntryReadsOff();
    void readGridWithoutGridSection();

    void newFileIsExactly185Bytes_data();
    void newFileIsExactly185Bytes();
    void loadGivesTheCellsBack();
    void loadLowerCaseHeaderAndBlanksAroundEquals();
    void loadValuesTable();
    void loadNeverWritesTheFile();
    void repeatedHeadersCommentsAndLinesAhead();
    void lineEndStyles_data();
    void lineEndStyles();
    void mergeIntoExistingFile_data();
    void mergeIntoExistingFile();
    void utf8FileStaysUtf8();
    void utf16FilesStayUtf16_data();
    void utf16FilesStayUtf16();
    void utf16OddTrailingByte();
    void codePageBytesComeBackIdentical();

    void invalidUtf8LoadChangesNothing();
    void invalidUtf8SaveWritesNothing();

private:
    QString Data(const QString &name) const;
    QByteArray DataBytes(const QString &name) const;
    QString Path(const QString &name) const;

    // Owns the directory of the current run; replacing or destroying the object deletes the
    // directory with its files.
    std::unique_ptr<QTemporaryDir> FDir;
};


QString TestGridFile::Data(const QString &name) const
{
    // The macro must expand to a string literal, because the slash is joined to it by literal
    // concatenation.
    return QStringLiteral(ZORVANE_TEST_DATA "/") + name;
}

QByteArray TestGridFile::DataBytes(const QString &name) const
{
    return ReadBytes(Data(name));
}

// Saves go through this path and not through Data(), so the fixtures stay as they are for the
// other tests.
QString TestGridFile::Path(const QString &name) const
{
    return FDir->filePath(name);
}

void TestGridFile::init()
{
    // The assignment drops the directory of the run before. QFile::copy refuses a target that
    // exists, so tests that reuse a name such as bad.sav, and rows that reuse one, depend on
    // starting empty.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// ------------------------------------------------------------ keys and values

void TestGridFile::cellKeys()
{
    QCOMPARE(TGridFile::CellKey(0, 0), QStringLiteral("0,0"));
    // Unequal numbers pin the order: row first, then column, both counted from 0.
    QCOMPARE(TGridFile::CellKey(2, 4), QStringLiteral("2,4"));
    QCOMPARE(TGridFile::CellKey(4, 4), QStringLiteral("4,4"));
}

// A value is on when it is a well-formed integer other than zero that fits 32 bits. Decimal runs
// from -2147483648 to 2147483647; hexadecimal, marked by $, x or 0x in either case, goes up to
// FFFFFFFF. The value itself serves as the row name, so a failure shows it directly.
void TestGridFile::wellFormedIntegers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    // Values that read on, then values that read off.
    for (const char *v : {"1", "-1", "+7", "0x1", "0X1F", "$a", "x10", "-2147483648"})
        QTest::newRow(v) << QString::fromLatin1(v) << true;
    // Zero and malformed text both read off, with no error to tell them apart. 2147483648 is one
    // above the decimal limit, and $100000000 needs a 33rd bit. The empty value gets a made-up row
    // name.
    for (const char *v : {"0", "-0", "$0", "", "true", "on", "1 1", "1.0", "0x", "$", "2147483648", "$100000000"})
        QTest::newRow(*v ? v : "(empty)") << QString::fromLatin1(v) << false;
    // Further edges of the rule.
    for (const char *v : {"2147483647", "-$FFFFFFFF", "$FFFFFFFF", "0xffffffff", "X0000000000000001",
                          "+$1", "-x1", "007", "00000000000000000000001", "$00000000000000000000a"})
        QTest::newRow(v) << QString::fromLatin1(v) << true;
    // A sign may stand only once and ahead of the prefix, so +$1 is on but $-1 is off. The prefix
    // needs a digit after it and takes at most one zero before the x, which rules out 00x1.
    // Leading zeros do not count towards the size, but a value of zeros alone is still off. The
    // last entry is not ASCII, hence fromUtf8 here.
    for (const char *v : {"-2147483649", "99999999999999999999", "0x100000000", "-0x100000000", "+", "-", "+-1",
                          "--1", "1 ", " 1", "1x", "0x1g", "$-1", "0b1", "1e3", "00x1", "0xx1", "$$1", "#1",
                          "0x 1", "x", "X", "0X", "+x", "-$", "$0000000000000000000", "\xEF\xBC\x91"})
        QTest::newRow(v) << QString::fromUtf8(v) << false;
}

void TestGridFile::wellFormedIntegers()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    QCOMPARE(TGridFile::IsOnValue(value), on);

    // And as the value of a key in a file.
    const TIniDocument doc = TIniDocument::FromBytes("[Grid]\r\n2,3=" + value.toUtf8() + "\r\n");
    // IsOnValue refuses "1 " and " 1", but the document trims the same text to 1 before the grid
    // is read, so the two answers would differ. Such rows are checked against IsOnValue alone.
    const bool trimmedAway = value != value.trimmed(); // blanks at the end are not part of it
    if (!trimmedAway)
        QCOMPARE(TGridFile::ReadGrid(doc)[2][3], on);
}

// Keys are compared as text and not as numbers: 00,0 and 0,01 name no cell although their numbers
// would. 0,5 and 5,0 lie just outside the grid, whose indices end at 4.
void TestGridFile::keysThatMatchNoCell()
{
    const TIniDocument doc = TIniDocument::FromBytes(
        "[Grid]\r\n0, 0=1\r\n00,0=1\r\n0 ,1=1\r\n0,01=1\r\n 1,1 =1\r\n0,5=1\r\n5,0=1\r\n-0,2=1\r\n");
    // Only " 1,1 " matches, its blanks being trimmed away.
    QCOMPARE(GridRows(TGridFile::ReadGrid(doc)), (QStringList{".....", ".#...", ".....", ".....", "....."}));
}

void TestGridFile::firstEntryWinsAndBareEntryReadsOff()
{
    const TIniDocument doc = TIniDocument::FromBytes(DataBytes("first-wins.sav"));
    // 0,0=0 then 0,0=1: off; a bare 0,1 ahead of 0,1=1: off; 1,1=1: on.
    QCOMPARE(GridRows(TGridFile::ReadGrid(doc)), (QStringList{".....", ".#...", ".....", ".....", "....."}));
}

// A document without the section gives the value-initialised grid and not a failure, whether it
// has other sections, no sections or nothing at all.
void TestGridFile::readGridWithoutGridSection()
{
    QCOMPARE(TGridFile::ReadGrid(TIniDocument::FromBytes("[Other]\r\n0,0=1\r\n")), TGameGrid{});
    QCOMPARE(TGridFile::ReadGrid(TIniDocument::FromBytes("not an INI file at all\0\xFF")), TGameGrid{});
    QCOMPARE(TGridFile::ReadGrid(TIniDocument()), TGameGrid{});
}

// ------------------------------------------------------------ loads and saves

void TestGridFile::newFileIsExactly185Bytes_data()
{
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("all off") << AllOff << QByteArray(NewFileAllOff);
    QTest::newRow("one press on cell 1") << Cell1Pressed << QByteArray(NewFileCell1);
}

// The size follows from the format: 8 bytes for the header line, 25 cell lines of 7 bytes such as
// "0,0=1" with CR LF, and 2 for the closing empty line, 8 + 175 + 2 = 185. It is the same for any
// grid, since on and off both take one digit.
void TestGridFile::newFileIsExactly185Bytes()
{
    QFETCH(QStringList, grid);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytes.size(), 185);
    TGameFixture f;
    f.SetGrid(grid);
    const QString path = Path("new.sav");
    f.Game.SaveGridToFile(path);
    const QByteArray written = ReadBytes(path);
    QCOMPARE(written.size(), 185);
    QCOMPARE(written, bytes);
    QVERIFY(written.startsWith("\x5B\x47\x72\x69\x64\x5D\x0D\x0A"));
    QVERIFY(written.endsWith("\x0D\x0A\x0D\x0A"));
    // The choice of fixture relies on the data table having just these two grids.
    QCOMPARE(f.Hooks.Refreshes, 0); // a save changes nothing in the game
    // The fixtures are these very bytes.
    QCOMPARE(DataBytes(grid == AllOff ? "new-all-off.sav" : "one-press-cell1.sav"), bytes);
}

void TestGridFile::loadGivesTheCellsBack()
{
    TGameFixture f;
    f.Game.LoadGridFromFile(Data("one-press-cell1.sav"));
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
    QCOMPARE(f.Hooks.Refreshes, 1);
    QCOMPARE(GridRows(f.Hooks.Refreshed.last()), Cell1Pressed); // refreshed after the grid changed

    // Round trip of an arbitrary grid.
    const QStringList rows{"#.#.#", ".#.#.", "##..#", "....#", "#####"};
    f.SetGrid(rows);
    f.Game.SaveGridToFile(Path("x.sav"));
    // Clearing the grid between save and load makes sure the rows compared come from the file and
    // not from what the game still held.
    f.Game.ClearGrid(false);
    f.Game.LoadGridFromFile(Path("x.sav"));
    QCOMPARE(GridRows(f.Game.Grid()), rows);
}

void TestGridFile::loadLowerCaseHeaderAndBlanksAroundEquals()
{
    TGameFixture f;
    // Starting with every cell on shows that a load also switches cells off, and does not merely
    // add those the file turns on.
    f.SetGrid({"#####", "#####", "#####", "#####", "#####"});
    f.Game.LoadGridFromFile(Data("lowercase-grid.sav"));
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));
}

void TestGridFile::loadValuesTable()
{
    TGameFixture f;
    f.Game.LoadGridFromFile(Data("values.sav"));
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#####", "###..", ".....", ".....", "#...."}));
}

void TestGridFile::loadNeverWritesTheFile()
{
    const QString path = Path("lf.sav");
    QVERIFY(QFile::copy(Data("lf.sav"), path));
    // Without write permission an ordinary user cannot rewrite the file in place. Replacing it by
    // a rename needs rights to the directory only, so the inode is compared as well, and the
    // modification time reveals a rewrite with equal bytes.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    struct stat before {}, after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    TGameFixture f;
    f.Game.LoadGridFromFile(path);
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(ReadBytes(path), DataBytes("lf.sav"));
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

void TestGridFile::repeatedHeadersCommentsAndLinesAhead()
{
    TGameFixture f;
    f.Game.LoadGridFromFile(Data("repeated-headers.sav"));
    // 0,1 and 1,1 of the first [Grid]; the [GRID] and [grid] repeats, the
    // comment ;0,0=1 and the lines ahead of the first header do not count.
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{".#...", ".#...", ".....", ".....", "....."}));

    const QString path = Path("repeated.sav");
    QVERIFY(QFile::copy(Data("repeated-headers.sav"), path));
    const QStringList rows{"#....", "..#..", ".....", ".....", "....#"};
    f.SetGrid(rows);
    f.Game.SaveGridToFile(path);
    // "[Grid] ; puzzle" is no header because of the text after the bracket: it stays as a line of
    // the first section, and 1,1 below it still belongs there. The [GRID] and [grid] repeats are
    // gone after the save. The keys handed to CellLines are those already written out by hand, so
    // that each cell is expected once.
    const QByteArray expected = "[Grid]\r\n0,1=0\r\n[Grid] ; puzzle\r\n1,1=0\r\n"
        + CellLines(rows, {"0,1", "1,1"}) + "\r\n[Other]\r\nx=y\r\n\r\n[Third]\r\n0,0=1\r\n\r\n";
    QCOMPARE(ReadBytes(path), expected);
}

void TestGridFile::lineEndStyles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("LF") << "lf.sav";
    QTest::newRow("CR") << "cr.sav";
    QTest::newRow("LF CR") << "lfcr.sav";
}

// Reading accepts each style, but a save writes CR LF throughout, so all three fixtures end up as
// the same bytes.
void TestGridFile::lineEndStyles()
{
    QFETCH(QString, fixture);
    TGameFixture f;
    f.Game.LoadGridFromFile(Data(fixture));
    // [Grid] 0,0=1, then [Other] with a 4,4=1 that is no cell of "Grid".
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));

    const QString path = Path(fixture);
    QVERIFY(QFile::copy(Data(fixture), path));
    // With every cell off, the 4,4=1 that survives under [Other] proves that the save touches cell
    // keys in the Grid section only.
    f.SetGrid(AllOff);
    f.Game.SaveGridToFile(path);
    QCOMPARE(ReadBytes(path), "[Grid]\r\n" + CellLines(AllOff) + "\r\n[Other]\r\nk=v\r\n4,4=1\r\n\r\n");
}

// A save sets keys that exist where they stand and appends the missing ones in row order at the
// end of the section. In the second row 4,4 and 0,0 keep their places and the other 23 cells
// follow.
void TestGridFile::mergeIntoExistingFile_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QByteArray>("expected");

    // [Other], a = 1, ; note, then a "Grid" section.
    QTest::newRow("other sections kept, comments dropped")
        << DataBytes("merge-other.sav") << Cell1Pressed
        << "[Other]\r\na=1\r\n\r\n[Grid]\r\n2,2=0\r\n" + CellLines(Cell1Pressed, {"2,2"}) + "\r\n";
    QTest::newRow("set in place, missing keys appended")
        << DataBytes("merge-order.sav") << QStringList{"#....", ".....", ".....", ".....", "....."}
        << QByteArray("[Grid]\r\n4,4=0\r\n0,0=1\r\n"
                      "0,1=0\r\n0,2=0\r\n0,3=0\r\n0,4=0\r\n"
                      "1,0=0\r\n1,1=0\r\n1,2=0\r\n1,3=0\r\n1,4=0\r\n"
                      "2,0=0\r\n2,1=0\r\n2,2=0\r\n2,3=0\r\n2,4=0\r\n"
                      "3,0=0\r\n3,1=0\r\n3,2=0\r\n3,3=0\r\n3,4=0\r\n"
                      "4,0=0\r\n4,1=0\r\n4,2=0\r\n4,3=0\r\n"
                      "\r\n");
    // The first 0,0 gets the value, the later one stays; the bare 0,1 becomes
    // 0,1=1 and the later 0,1=1 stays as it was.
    const QStringList firstWins{"##...", "#....", ".....", ".....", "....."};
    QTest::newRow("first entry set, later ones left")
        << DataBytes("first-wins.sav") << firstWins
        << "[Grid]\r\n0,0=1\r\n0,0=1\r\n0,1=1\r\n0,1=1\r\n1,1=0\r\n"
               + CellLines(firstWins, {"0,0", "0,1", "1,1"}) + "\r\n";
    // "[grid ish]" merely begins like the wanted name, so it counts as another section and its
    // 0,0=1 is kept. The added part equals a new file, and each section gains the empty line the
    // original lacked.
    QTest::newRow("Grid section added at the end")
        << QByteArray("[First]\r\nk=v\r\n[grid ish]\r\n0,0=1\r\n") << Cell1Pressed
        << "[First]\r\nk=v\r\n\r\n[grid ish]\r\n0,0=1\r\n\r\n" + QByteArray(NewFileCell1);
}

void TestGridFile::mergeIntoExistingFile()
{
    QFETCH(QByteArray, original);
    QFETCH(QStringList, grid);
    QFETCH(QByteArray, expected);
    const QString path = Path("merge.sav");
    WriteBytes(path, original);
    TGameFixture f;
    f.SetGrid(grid);
    // No load comes first: the save itself reads the file at the path and merges the grid into it.
    f.Game.SaveGridToFile(path);
    QCOMPARE(ReadBytes(path), expected);
}

void TestGridFile::utf8FileStaysUtf8()
{
    const QString path = Path("utf8.sav");
    QVERIFY(QFile::copy(Data("utf8.sav"), path));
    TGameFixture f;
    f.Game.LoadGridFromFile(path);
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", "..#..", ".....", "....."}));
    f.SetGrid(AllOff);
    f.Game.SaveGridToFile(path);
    // The byte order mark is kept, and the name, key and value outside ASCII come back unchanged,
    // including a character beyond the 16-bit range.
    QCOMPARE(ReadBytes(path),
             "\xEF\xBB\xBF" + QString::fromUtf8("[Größe]\r\nSchlüssel=Wert ✓ 𝄞\r\n\r\n").toUtf8()
                 + "[Grid]\r\n0,0=0\r\n2,2=0\r\n" + CellLines(AllOff, {"0,0", "2,2"}) + "\r\n");
}

void TestGridFile::utf16FilesStayUtf16_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("little-endian") << "utf16le.sav" << false;
    QTest::newRow("big-endian") << "utf16be.sav" << true;
}

void TestGridFile::utf16FilesStayUtf16()
{
    QFETCH(QString, fixture);
    QFETCH(bool, bigEndian);
    const QString path = Path(fixture);
    QVERIFY(QFile::copy(Data(fixture), path));
    TGameFixture f;
    f.Game.LoadGridFromFile(path);
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", "..#..", ".....", "....."}));
    f.SetGrid(Cell1Pressed);
    f.Game.SaveGridToFile(path);

    // The 23 appended cells go inside [Grid], ahead of [Lone], and not at the end of the file.
    QString text = QString::fromUtf8("[Größe]\r\nSchlüssel=Wert ✓ 𝄞\r\n\r\n[Grid]\r\n0,0=1\r\n2,2=0\r\n")
        + QString::fromLatin1(CellLines(Cell1Pressed, {"0,0", "2,2"})) + QStringLiteral("\r\n[Lone]\r\nk=");
    // Half a surrogate pair is not valid UTF-16, so a strict conversion would replace it. Each
    // byte order tests a different half: the low one for big-endian, the high one for
    // little-endian.
    text += QChar(bigEndian ? 0xDC00 : 0xD800); // the unpaired surrogate of the fixture
    text += QStringLiteral("\r\n\r\n");
    QCOMPARE(ReadBytes(path), (bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE")) + Utf16(text, bigEndian));
}

void TestGridFile::utf16OddTrailingByte()
{
    const QString path = Path("odd.sav");
    QVERIFY(QFile::copy(Data("utf16le-odd-byte.sav"), path));
    TGameFixture f;
    f.Game.LoadGridFromFile(path); // does not fail
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));
    f.Game.SaveGridToFile(path);
    const QByteArray written = ReadBytes(path);
    // The byte is written back where it was, at the end of the file.
    QCOMPARE(written, "\xFF\xFE" + Utf16("[Grid]\r\n" + QString::fromLatin1(CellLines({"#....", ".....", ".....", ".....", "....."})) + "\r\n", false) + "Z");
    // Saving again must change nothing; a stray byte that was dropped, doubled or taken into the
    // text would show up here.
    f.Game.SaveGridToFile(path);
    QCOMPARE(ReadBytes(path), written);
}

void TestGridFile::codePageBytesComeBackIdentical()
{
    const QString path = Path("cp.sav");
    const QByteArray original = DataBytes("codepage-all-bytes.sav");
    QVERIFY(QFile::copy(Data("codepage-all-bytes.sav"), path));
    TGameFixture f;
    f.Game.LoadGridFromFile(path);
    QCOMPARE(GridRows(f.Game.Grid()), (QStringList{"#....", ".....", ".....", ".....", "....."}));
    f.SetGrid(AllOff);
    f.Game.SaveGridToFile(path);
    // Everything ahead of the "Grid" section is written back byte for byte,
    // the five bytes Windows-1252 leaves undefined included.
    const qsizetype grid = original.indexOf("[Grid]");
    QCOMPARE(ReadBytes(path), original.first(grid) + "[Grid]\r\n0,0=0\r\n" + CellLines(AllOff, {"0,0"}) + "\r\n");
    // Since the comparison above takes its bytes from the fixture, this one makes sure that the
    // critical bytes are really in it.
    QVERIFY(ReadBytes(path).contains("\x81\x8D\x8F\x90\x9D=\xE4\xF6\xFC\xDF\x80"));
}

void TestGridFile::invalidUtf8LoadChangesNothing()
{
    const QString path = Path("bad.sav");
    QVERIFY(QFile::copy(Data("bad-utf8.sav"), path));
    TGameFixture f;
    f.SetGrid(Cell1Pressed);
    // One counted move makes the later check meaningful: a load that reset the counter before
    // failing would leave 0 and not 1.
    f.Game.CountMove();
    const QString message = Message([&] { f.Game.LoadGridFromFile(path); });
    QCOMPARE(message, QString::fromUtf8("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
    // The display text is the failure message with a full stop added.
    QCOMPARE(FailureDisplayText(message), message + u'.');
    QCOMPARE(GridRows(f.Game.Grid()), Cell1Pressed);
    QCOMPARE(f.Hooks.Refreshes, 0);
    QCOMPARE(f.Game.Moves(), 1);
    QCOMPARE(ReadBytes(path), DataBytes("bad-utf8.sav"));
}

// The save has to decode the existing file before it can merge, so the failure arrives before
// anything is written.
void TestGridFile::invalidUtf8SaveWritesNothing()
{
    const QString path = Path("bad.sav");
    QVERIFY(QFile::copy(Data("bad-utf8.sav"), path));
    TGameFixture f;
    f.SetGrid(AllOff);
    QCOMPARE(Message([&] { f.Game.SaveGridToFile(path); }),
             QString::fromUtf8("Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden"));
    QCOMPARE(ReadBytes(path), DataBytes("bad-utf8.sav"));
    // The directory listing shows that the failed save leaves no additional file beside the
    // original.
    QCOMPARE(Entries(FDir->path()), QStringList{"bad.sav"});
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included here because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestGridFile)
#include "tst_gridfile.moc"
