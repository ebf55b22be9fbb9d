/*
 * Tests the small helpers that the windows share: reading a flag, the error box, opening files and
 * addresses on the desktop, the line edit with its clear button, the about window, the fillers and
 * the random seed. Slots ending in _data supply the rows for the slot of the same name, which runs
 * once per row. Boxes are handled in two ways: a modal one is answered by a handler installed
 * beforehand, while the one from openOnDesktop is looked for among the window's children after the
 * call has returned.
 */
#include "CoreHelpers.h"
#include "DesktopOpener.h"
#include "GUIAbout.h"
#include "Helpers.h"
#include "TestSupport.h"
#include "WidgetLineEditClear.h"

#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>

class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Four exact spellings count as true. Nothing is trimmed or folded to one case, so "TRUE " and
    // "tRuE" are false, and so are the empty and the null string.
    void isTrue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("mixed case") << "tRuE" << false;
        QTest::newRow("trailing space") << "TRUE " << false;
        QTest::newRow("leading space") << " 1" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << QString() << false;
    }
    void isTrue()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // The leading :: is needed: inside the class the plain name means this slot, not the
        // function under test. The same goes for openOnDesktop below.
        QCOMPARE(::isTrue(text), expected);
    }

    void errorBox_data()
    {
        QTest::addColumn<QString>("details");
        QTest::newRow("without details") << QString();
        QTest::newRow("with details") << QStringLiteral("line 1\nline 2");
    }
    void errorBox()
    {
        QFETCH(QString, details);
        // Shows that the handler ran. Without it, the test would pass if no box had come up at
        // all, since the checks are inside the handler.
        bool inspected = false;
        TestSupport::ModalBoxes boxes([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            inspected = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->text(), QStringLiteral("Could not open the program."));
            QVERIFY(!box->windowIcon().isNull());
            QCOMPARE(box->detailedText(), details);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            // The only other button a box can have is the one that expands details.
            QCOMPARE(box->buttons().size(), details.isEmpty() ? 1 : 2);
            // Answers the box so that showErrorBox() can return; the flag is checked right after
            // that call.
            box->button(QMessageBox::Ok)->click();
        });
        showErrorBox(QStringLiteral("Could not open the program."), details);
        QVERIFY(inspected);
    }

    // What the desktop opens, and what it cannot, said with its path.
    void openOnDesktop_data()
    {
        // The status is what the desktop opener is told to end with, and an empty reason means
        // that no error is expected. The missing file has status 0, so its error must come from
        // the check for the file and not from the opener.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file") << "report.pdf" << 0 << "";
        QTest::newRow("address") << "https://example.org/help" << 0 << "";
        QTest::newRow("missing file") << "gone.pdf" << 0 << "It does not exist.";
        QTest::newRow("no program for it")
            << "report.pdf" << 3 << "The desktop has no program for it.";
        QTest::newRow("opener failed") << "report.pdf" << 4 << "xdg-open ended with status 4.";
    }
    void openOnDesktop()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Creates an empty report.pdf; gone.pdf is deliberately not created.
        QFile pdf(dir.filePath("report.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();
        const bool address = target.startsWith("https:");
        const QString path = address ? target : dir.filePath(target);
        TestSupport::DesktopOpener opener(status);
        QWidget window;
        window.show();
        // Searches again on each call, because the box appears some time after openOnDesktop() has
        // returned, and gives null until then.
        const auto box = [&]() -> QMessageBox * {
            const auto boxes = window.findChildren<QMessageBox *>();
            return boxes.isEmpty() ? nullptr : boxes.first();
        };
        ::openOnDesktop(address ? QUrl(target) : QUrl::fromLocalFile(path), &window);
        // The opener must have been given exactly this one target. The missing file is left out
        // here and checked at the end, where the opener must not have been called.
        if (reason != "It does not exist.")
            QTRY_COMPARE(opener.opened(), QStringList{path});
        if (reason.isEmpty())
            return;
        QTRY_VERIFY(box() && box()->isVisible());
        QCOMPARE(box()->text(), "Could not open " + QDir::toNativeSeparators(path));
        QCOMPARE(box()->informativeText(), reason);
        QVERIFY(reason != "It does not exist." || opener.opened().isEmpty());
    }

    void clearButtonFollowsText()
    {
        QWidget window;
        auto *edit = new WidgetLineEditClear(&window);
        edit->resize(200, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(edit->objectName(), QStringLiteral("lineeditclear"));
        QVERIFY(!edit->clearButton()->isVisible());
        QVERIFY(edit->searchButton()->isVisible());

        // The button has to appear with the first character, stay while more are typed, and go
        // again when it has cleared the text.
        QTest::keyClicks(edit, QStringLiteral("a"));
        QVERIFY(edit->clearButton()->isVisible());
        QTest::keyClicks(edit, QStringLiteral("bc"));
        QVERIFY(edit->clearButton()->isVisible());

        QTest::mouseClick(edit->clearButton(), Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QVERIFY(!edit->clearButton()->isVisible());

        // Text set by code has to show the button too, so it cannot depend on key presses alone.
        edit->setText(QStringLiteral("typed by code"));
        QVERIFY(edit->clearButton()->isVisible());
    }

    void clearButtonGeometry()
    {
        WidgetLineEditClear edit;
        edit.resize(240, 30);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const QSize button = edit.clearButton()->sizeHint();
        // The edit is 240 wide, so its last pixel is 239. With a frame of 2 and a button of 16 by
        // 16, the clear button lies at x = 239 - 2 - 16 = 221 and y = (30 - 16) / 2 = 7, the
        // search button at x = 5, and the padding is 19px.
        QCOMPARE(edit.clearButton()->pos(),
                 QPoint(239 - frame - button.width(), (30 - button.height()) / 2));
        // The height is that of the clear button, so both buttons must be equally high to pass.
        QCOMPARE(edit.searchButton()->pos(), QPoint(frame + 3, (30 - button.height()) / 2));
        // The text keeps clear of both buttons.
        const QString padding = QString::number(button.width() + frame + 1) + QStringLiteral("px");
        QVERIFY(edit.styleSheet().contains(QStringLiteral("padding-right: ") + padding));
        QVERIFY(edit.styleSheet().contains(QStringLiteral("padding-left: ") + padding));
        QVERIFY(edit.minimumWidth() >= button.height() + 2 * frame + 2);
    }

    void aboutWindow()
    {
        // The window deletes itself when closed. The QPointer then turns null, which is awaited
        // below because the deletion happens in the event loop.
        QPointer<GUIAbout> about = new GUIAbout;
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->objectName(), QStringLiteral("about"));
        QCOMPARE(about->windowTitle(), QStringLiteral("About ORVO"));
        QCOMPARE(about->size(), QSize(622, 280));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        const QString text = about->textLabel()->text();
        QVERIFY2(text.contains(QStringLiteral("2.0.2")), qPrintable(text));
        QVERIFY2(text.contains(QString::number(QDate::currentDate().year())), qPrintable(text));
        QVERIFY(about->textLabel()->alignment() & Qt::AlignRight);

        about->close();
        QTRY_VERIFY(about.isNull());
    }

    void fillersExpandOneWay()
    {
        // The fillers come without a parent, so the caller owns them; here the smart pointers
        // delete them.
        std::unique_ptr<QWidget> horizontal(createHorizontalFiller());
        std::unique_ptr<QWidget> vertical(createVerticalFiller());
        QVERIFY(!horizontal->parent() && !vertical->parent());
        QCOMPARE(horizontal->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(horizontal->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(vertical->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(vertical->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }

    void randomSeededOnlyOnce()
    {
        // Uses up the one seeding, in case nothing has done so yet. The generator is then seeded
        // with 42 twice: if the second call to seedRandomOnce() seeded again, the number drawn
        // after it would differ from the expected one.
        seedRandomOnce();
        std::srand(42);
        const int expected = std::rand();
        std::srand(42);
        seedRandomOnce();
        QCOMPARE(std::rand(), expected);
    }
};

ORVO_TEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
