/*
 * Checks the arithmetic on A1 references and the parsing of instruction lines by calling the
 * static functions directly, with no workbook, process or R session. Texts go in and the rewritten
 * text or parsed numbers are compared exactly, so quoting, dollar signs and case are part of what
 * is pinned down. The data methods supply rows to the test methods of the same name through
 * QFETCH, matched by column name and type. The tests share no state and can run in any order.
 */
#include "TestSupport.h"
#include "XlsxInstructions.h"
#include "XlsxReference.h"

// A1 references and how formulas follow rows, columns and sheets.
class TestXlsxReference : public QObject
{
    Q_OBJECT

private slots:
    void cells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("B2") << "B2" << 2 << 2;
        // Letters count in base 26 without a zero, so AA is 1 * 26 + 1 = 27.
        QTest::newRow("lower case, absolute") << "$aa$10" << 10 << 27;
        QTest::newRow("last cell") << "XFD1048576" << 1048576 << 16384;
        QTest::newRow("beyond the columns") << "XFE1" << 0 << 0;
        QTest::newRow("beyond the rows") << "A1048577" << 0 << 0;
        QTest::newRow("row 0") << "A0" << 0 << 0;
        QTest::newRow("no row") << "AB" << 0 << 0;
        // Twenty-four letters exceed even a 64-bit number, so a column summed up without a limit
        // could wrap round into the valid range.
        QTest::newRow("letters enough to overflow") << "AAAAAAAAAAAAAAAAAAAAAAAA1" << 0 << 0;
        QTest::newRow("words") << "hello world" << 0 << 0;
    }
    void cells()
    {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        const XlsxReference::Cell cell = XlsxReference::cell(text);
        QCOMPARE(cell.row, row);
        // For a text that is no cell only the row must be 0; whatever column comes with it is
        // ignored.
        QCOMPARE(cell.row > 0 ? cell.column : 0, column);
        // The name is written back in capitals without dollar signs: $aa$10 returns as AA10.
        if (cell.isValid())
            QCOMPARE(XlsxReference::cellName(cell), text.toUpper().remove('$'));
    }

    void columns()
    {
        QCOMPARE(XlsxReference::columnName(1), QStringLiteral("A"));
        QCOMPARE(XlsxReference::columnName(26), QStringLiteral("Z"));
        QCOMPARE(XlsxReference::columnName(27), QStringLiteral("AA"));
        QCOMPARE(XlsxReference::columnName(16384), QStringLiteral("XFD"));
        // Both letters and a decimal number are taken as a column; 0 is the answer for what is
        // neither or out of range.
        QCOMPARE(XlsxReference::columnNumber("c"), 3);
        QCOMPARE(XlsxReference::columnNumber("3"), 3);
        QCOMPARE(XlsxReference::columnNumber("0"), 0);
        QCOMPARE(XlsxReference::columnNumber("A1"), 0);
    }

    void moved_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("expected");
        // Sheet "Data" gets 2 rows (or columns) at 3, or loses 3 and 4.
        QTest::newRow("below moves, above stays")
            << "SUM(A1:A10)+B3*$C$4-A2"
            << "Data" << true << true << "SUM(A1:A12)+B5*$C$6-A2";
        // A reference without a sheet belongs to the sheet holding the formula, here Other, so a
        // change to Data leaves it alone.
        QTest::newRow("other sheet's cells stay") << "A5+Other!A5"
                                                  << "Other" << true << true << "A5+Other!A5";
        // Quotes the name doesn't need are dropped even where the cell stays: 'Data'!B1 becomes
        // Data!B1.
        QTest::newRow("references from another sheet")
            << "Data!A5+'Data'!B1+'My ''x'''!A5"
            << "Other" << true << true << "Data!A7+Data!B1+'My ''x'''!A5";
        QTest::newRow("strings are text") << "\"A5\"&A5"
                                          << "Data" << true << true << "\"A5\"&A7";
        // LOG10 also reads as column LOG, row 10, and would become LOG12 if the bracket after it
        // were overlooked.
        QTest::newRow("functions are no cells") << "LOG10(A5)+ATAN2(1,2)"
                                                << "Data" << true << true << "LOG10(A7)+ATAN2(1,2)";
        QTest::newRow("columns") << "C1+B1:D1+$E$2"
                                 << "Data" << false << true << "E1+B1:F1+$G$2";
        QTest::newRow("removed cell") << "A3+A5"
                                      << "Data" << true << false << "#REF!+A3";
        // Row 4 goes, so the range ends at the last row left before the gap, 2.
        QTest::newRow("range loses its end") << "SUM(A1:A4)"
                                             << "Data" << true << false << "SUM(A1:A2)";
        // Rows 5 and 6 survive and move up by two, giving 3 and 4.
        QTest::newRow("range loses its start") << "SUM(A3:A6)"
                                               << "Data" << true << false << "SUM(A3:A4)";
        QTest::newRow("range loses all") << "SUM(A3:A4)"
                                         << "Data" << true << false << "SUM(#REF!)";
        QTest::newRow("whole rows") << "SUM(5:6)"
                                    << "Data" << true << true << "SUM(7:8)";
    }
    void moved()
    {
        QFETCH(QString, formula);
        QFETCH(QString, host);
        QFETCH(bool, rows);
        QFETCH(bool, insert);
        QFETCH(QString, expected);
        const XlsxReference::Move move =
            insert ? XlsxReference::insertion(3, 2) : XlsxReference::removal(3, 2);
        // The third argument is the sheet being changed, the second the one the formula stands on.
        QCOMPARE(XlsxReference::moved(formula, host, "Data", rows, move), expected);
    }

    void ranges()
    {
        // A range removed whole drops out of the list, where a formula would get #REF!.
        QCOMPARE(XlsxReference::movedRanges("A1:B2 C5 A3:A4", true, XlsxReference::removal(3, 2)),
                 QStringLiteral("A1:B2 C3"));
        QCOMPARE(XlsxReference::movedRanges("A1:C3", false, XlsxReference::insertion(2, 1)),
                 QStringLiteral("A1:D3"));
    }

    void renamedAndOffset()
    {
        // Sheet names match regardless of case, and the new name is quoted for its space.
        QCOMPARE(XlsxReference::renamed("Data!A1+'Data'!B2+Other!C3", "data", "New name"),
                 QStringLiteral("'New name'!A1+'New name'!B2+Other!C3"));
        QCOMPARE(XlsxReference::renamed("A1", "Data", "X"), QStringLiteral("A1"));
        // Three rows down and one column right, as for a copied formula: parts behind a dollar
        // sign stay, so A$1 becomes B$1 and $A1 becomes $A4.
        QCOMPARE(XlsxReference::offset("A1+$A$1+A$1+$A1+Data!B2", 3, 1),
                 QStringLiteral("B4+$A$1+B$1+$A4+Data!C5"));
        // Row 0 lies off the sheet.
        QCOMPARE(XlsxReference::offset("A1", -1, 0), QStringLiteral("#REF!"));
        QVERIFY(XlsxReference::names("SUM('My sheet'!A1)", "my sheet"));
        QVERIFY(!XlsxReference::names("\"Data!A1\"", "Data"));
        QCOMPARE(XlsxReference::sheetPrefix("Data"), QStringLiteral("Data!"));
        // Unquoted, this name would read as a cell.
        QCOMPARE(XlsxReference::sheetPrefix("A1"), QStringLiteral("'A1'!"));
        QCOMPARE(XlsxReference::sheetPrefix("Sp\u00e9cial, x"),
                 QStringLiteral("'Sp\u00e9cial, x'!"));
    }

    void instructionLines()
    {
        // Fields are split before {{comma}} is turned into a comma, so a,b stays one field; the
        // empty field is kept and the closing carriage return dropped.
        const XlsxInstructions::Line line =
            XlsxInstructions::parse("/cell:B2,1,a{{comma}}b,,\u00e9\r");
        QCOMPARE(line.name, QStringLiteral("cell"));
        QCOMPARE(line.fields, (QStringList{"B2", "1", "a,b", "", "\u00e9"}));
        QVERIFY(XlsxInstructions::parse("").name.isEmpty());
    }
};

ORVO_TEST_MAIN(TestXlsxReference)
#include "tst_xlsxreference.moc"
