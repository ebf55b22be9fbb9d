/*
 * Checks where the options dialog takes its paths and proxy settings from, and when it writes them
 * back. init() empties the settings; a test then seeds QSettings, builds the dialog through
 * options() and reads back the fields, the store and the RManager. The seeding has to come first,
 * because the constructor loads the values and already stores some. Fixed strings stand in for the
 * detection of R and texify, and message boxes are caught by a ModalBoxes object, which must exist
 * before the click that opens one.
 */
#include "GUIOptions.h"
#include "OptionsProxy.h"
#include "RManager.h"
#include "SecretStore.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
// The lambdas hold copies of the paths, as the dialog can call them long after the arguments are
// gone. An empty path plays a detection that found nothing.
GUIOptions::Detectors detectors(const QString &r, const QString &texify)
{
    return {[r] { return r; }, [texify] { return texify; }};
}

// The name is the same for each call, so a later config replaces an earlier one, and Truncate
// leaves no tail of a longer one. The file is closed on return, so its content is on disk before
// the dialog reads it.
QString writeConfig(const QTemporaryDir &dir, const QByteArray &xml)
{
    const QString path = dir.filePath("config.xml");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(xml);
    return path;
}

// Finds hidden buttons too, which the checks on "Unlink config" rely on. It stops at the first
// match and gives null when there is none; captions that occur twice, such as "Auto-detect", need
// a loop of their own.
QPushButton *buttonNamed(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<RManager> m_r;
    // Shared by all tests of the class, so files written by one are still there for the next.
    QTemporaryDir m_dir;

    // The dialog gets the RManager as a plain pointer. The tests keep their dialogs in local
    // variables, so these are gone before init() replaces the manager.
    std::unique_ptr<GUIOptions> options(const QString &detectedR = QString(),
                                        const QString &detectedTexify = QString())
    {
        return std::make_unique<GUIOptions>(nullptr, m_r.get(),
                                            detectors(detectedR, detectedTexify));
    }

private slots:
    void init()
    {
        // The dialog stores values and creates the output folder just by being built, so both are
        // removed before each test. A new RManager drops the paths that the last dialog gave it.
        QSettings().clear();
        QDir(QDir::homePath() + "/ORVOOutput").removeRecursively();
        m_r = std::make_unique<RManager>();
    }

    void firstStartWithoutR()
    {
        const auto dialog = options();
        QVERIFY(dialog->isFirstTime());
        QCOMPARE(dialog->rPathEdit()->text(), QString());
        const QString output = QDir::homePath() + "/ORVOOutput";
        // Nothing was applied: building the dialog was enough to create the default folder, store
        // it and hand it to R.
        QVERIFY(QFileInfo(output).isDir());
        QCOMPARE(dialog->outputEdit()->text(), output);
        QCOMPARE(QSettings().value("outputfolder").toString(), output);
        QCOMPARE(m_r->outputFolder(), output);
        // The dialog is never shown here, so isVisible() would be false for both widgets;
        // isVisibleTo() tells what would show if it were.
        QVERIFY(dialog->findChild<QLabel *>("options_firstime")->isVisibleTo(dialog.get()));
        QVERIFY(!buttonNamed(dialog.get(), "Unlink config")->isVisibleTo(dialog.get()));
        QCOMPARE(dialog->objectName(), QStringLiteral("options"));
        QCOMPARE(dialog->size(), QSize(590, 540));
    }

    void firstStartWithR()
    {
        const auto dialog = options(R_EXECUTABLE);
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral(R_EXECUTABLE));
        QCOMPARE(m_r->rPath(), QStringLiteral(R_EXECUTABLE));
        // A detected path is shown and given to the RManager but not stored, and the dialog still
        // counts as a first start until a path is in the store.
        QVERIFY(!QSettings().contains("rpath"));
        QVERIFY(dialog->isFirstTime());
    }

    void storedValuesWinOverDetection()
    {
        // This file need not exist, since the stored R path is taken as it is. The LaTeX path is
        // checked for existence, so it needs a real file.
        QSettings().setValue("rpath", "/stored/R");
        QSettings().setValue("outputfolder", m_dir.path());
        QSettings().setValue("latexpath", R_EXECUTABLE); // any existing file
        const auto dialog = options("/detected/R", "/detected/texify");
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/stored/R"));
        QCOMPARE(dialog->latexEdit()->text(), QStringLiteral(R_EXECUTABLE));
        QVERIFY(!dialog->isFirstTime());
        QVERIFY(!dialog->findChild<QLabel *>("options_firstime")->isVisibleTo(dialog.get()));
    }

    void deletedLatexPathIsReset()
    {
        QSettings().setValue("rpath", "/stored/R");
        QSettings().setValue("latexpath", m_dir.filePath("deleted/texify"));
        // The stored path points to nothing and is emptied, but its key stays in the store. The
        // detected path does not take its place.
        const auto dialog = options(QString(), "/detected/texify");
        QCOMPARE(dialog->latexEdit()->text(), QString());
        QVERIFY(QSettings().contains("latexpath"));
        QCOMPARE(QSettings().value("latexpath").toString(), QString());
        QVERIFY(!dialog->isFirstTime());
    }

    void configFileOverridesTheStore()
    {
        // Covers the different fates of an entry: paths replace the stored ones, the output folder
        // is ignored, and a key the dialog does not know is not stored.
        const QString config = writeConfig(m_dir, R"(<Config>
            <ConfigEntry key="rpath" value="/from/config/R"/>
            <ConfigEntry key="latexpath" value="/from/config/texify"/>
            <ConfigEntry key="outputfolder" value="/ignored"/>
            <ConfigEntry key="proxy" value="yes"/>
            <ConfigEntry key="proxyAuth" value="1"/>
            <ConfigEntry key="proxyLogin" value="ann"/>
            <ConfigEntry key="proxyPassword" value="from config"/>
            <ConfigEntry key="proxyTunnel" value="1"/></Config>)");
        QSettings().setValue("configFile", config);
        QSettings().setValue("rpath", "/stored/R");
        const auto dialog = options();
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/from/config/R"));
        QCOMPARE(m_r->rPath(), QStringLiteral("/from/config/R"));
        QSettings settings;
        QCOMPARE(settings.value("rpath").toString(), QStringLiteral("/from/config/R"));
        QCOMPARE(settings.value("latexpath").toString(), QStringLiteral("/from/config/texify"));
        QCOMPARE(settings.value("outputfolder").toString(), QDir::homePath() + "/ORVOOutput");
        // QVariant would read the text "yes" as true, so the false shows that the loader judges
        // the text itself. "1" counts as on.
        QCOMPARE(settings.value("proxy").toBool(), false);
        QCOMPARE(settings.value("proxyAuth").toBool(), true);
        QVERIFY(!settings.contains("proxyTunnel"));
        // The file holds the password in clear text; it is protected on its way into the store and
        // comes back readable in the field below.
        QVERIFY(SecretStore::isProtected(settings.value("proxyPassword").toString()));
        QVERIFY(!dialog->isFirstTime());
        QVERIFY(buttonNamed(dialog.get(), "Unlink config")->isVisibleTo(dialog.get()));

        // The proxy widget shows what the file set.
        auto *auth = dialog->findChild<QCheckBox *>("proxyAuth");
        auto *password = dialog->findChild<QLineEdit *>("proxyPassword");
        QVERIFY(auth->isChecked());
        // The proxy is off, so the whole group is disabled and isEnabled() would be false. Asked
        // relative to the group, the field's own state shows, which follows the authentication
        // box.
        QVERIFY(password->isEnabledTo(dialog->findChild<QGroupBox *>("groupProxy")));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QStringLiteral("from config"));
        QCOMPARE(dialog->findChild<QLineEdit *>("proxyLogin")->text(), QStringLiteral("ann"));
    }

    void configFileThatIsNotConfig_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("unlinkShown");
        // XML names are case-sensitive, so this is well-formed but not the expected root. The file
        // can then be unlinked although it sets nothing, while text that is no XML offers no
        // unlinking.
        QTest::newRow("lower-case root")
            << QByteArray("<config><ConfigEntry key=\"rpath\" value=\"/x/R\"/></config>") << true;
        QTest::newRow("not XML") << QByteArray("rpath = /x/R") << false;
    }
    void configFileThatIsNotConfig()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, unlinkShown);
        QSettings().setValue("rpath", "/stored/R");
        const auto dialog = options();
        // Written after the dialog was built, so the file can take effect only by being chosen
        // through the button.
        const QString config = writeConfig(m_dir, xml);
        // The click below does not return until the file dialog closes, so the handler that fills
        // it in must be in place first. accept() is protected in QFileDialog and is therefore
        // called by name.
        TestSupport::ModalBoxes boxes([&](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            QCOMPARE(files->windowTitle(), QStringLiteral("Choose ORVO config file"));
            files->selectFile(config);
            QMetaObject::invokeMethod(files, "accept");
        });
        QTest::mouseClick(buttonNamed(dialog.get(), "Config file..."), Qt::LeftButton);
        // The choice is remembered even though the file gave no settings, and the stored R path
        // stays as it was.
        QCOMPARE(QSettings().value("configFile").toString(), config);
        QCOMPARE(buttonNamed(dialog.get(), "Unlink config")->isVisibleTo(dialog.get()),
                 unlinkShown);
        QCOMPARE(QSettings().value("rpath").toString(), QStringLiteral("/stored/R"));
    }

    void unlinkKeepsWhatTheFileWrote()
    {
        // Building the dialog copies the file's R path into the store. Unlinking then removes the
        // link to the file, not the value copied from it.
        QSettings().setValue("configFile", writeConfig(m_dir, "<Config><ConfigEntry key=\"rpath\" "
                                                              "value=\"/cfg/R\"/></Config>"));
        const auto dialog = options();
        TestSupport::ModalBoxes asked(QMessageBox::Yes);
        QTest::mouseClick(buttonNamed(dialog.get(), "Unlink config"), Qt::LeftButton);
        // value(0) gives an empty string when no box came up, so the check fails instead of
        // reading past the end of the list.
        QVERIFY(asked.shown.value(0).startsWith("Confirmation|Do you really want"));
        QVERIFY(!QSettings().contains("configFile"));
        QVERIFY(!buttonNamed(dialog.get(), "Unlink config")->isVisibleTo(dialog.get()));
        QCOMPARE(QSettings().value("rpath").toString(), QStringLiteral("/cfg/R"));
    }

    void applyChecks_data()
    {
        // Each row expects exactly one box, so the first check that fails ends the attempt. The R
        // path is checked before the output folder: in the first two rows nothing is said about
        // /out.
        QTest::addColumn<QString>("rPath");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not R") << "/usr/lib/R/bin/Rscript"
                               << "/out"
                               << "R path|Please select the R file of your R installation.";
        QTest::newRow("empty R") << ""
                                 << "/out"
                                 << "R path|Please select the R file of your R installation.";
        QTest::newRow("no output") << R_EXECUTABLE << ""
                                   << "R path|Please select a default output folder for reports.";
        // /etc/hostname is a file, so no folder can be made below it.
        QTest::newRow("output below a file")
            << R_EXECUTABLE << "/etc/hostname/results"
            << "Output folder|The output folder /etc/hostname/results cannot be created or "
               "written to. Please choose another one.";
    }
    void applyChecks()
    {
        QFETCH(QString, rPath);
        QFETCH(QString, output);
        QFETCH(QString, warning);
        const auto dialog = options();
        dialog->show();
        dialog->rPathEdit()->setText(rPath);
        dialog->outputEdit()->setText(output);
        TestSupport::ModalBoxes boxes;
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QCOMPARE(boxes.shown, QStringList{warning});
        QVERIFY(dialog->isVisible());
        // The last two rows have a usable R path and still store nothing, so the checks all come
        // before the first write.
        QVERIFY(!QSettings().contains("rpath"));
    }

    void applyStores()
    {
        const auto dialog = options();
        dialog->show();
        dialog->rPathEdit()->setText(R_EXECUTABLE);
        dialog->latexEdit()->setText(QString());
        dialog->findChild<QCheckBox *>("proxy")->setChecked(true);
        dialog->findChild<QCheckBox *>("proxyAuth")->setChecked(true);
        // The stored file is searched below for a part of this text, so even a fragment in clear
        // would be noticed.
        dialog->findChild<QLineEdit *>("proxyPassword")->setText("s3cr3t-pw");
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QSettings settings;
        QCOMPARE(settings.value("rpath").toString(), QStringLiteral(R_EXECUTABLE));
        // An emptied LaTeX path is stored as an empty value, not dropped from the store.
        QVERIFY(settings.contains("latexpath"));
        QCOMPARE(settings.value("latexpath").toString(), QString());
        QCOMPARE(settings.value("proxy").toBool(), true);
        // QSettings may hold changes in memory; sync() writes them out so that the file itself can
        // be read.
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(stored.contains("proxyPassword"));
        QVERIFY(!stored.contains("s3cr3t"));
        QVERIFY(!dialog->findChild<QLabel *>("options_firstime")->isVisibleTo(dialog.get()));
    }

    void unusableKeyIsReported()
    {
        // An older value that must survive: when the new password cannot be protected, the store
        // keeps this one and does not take the new one in clear text.
        QSettings().setValue("proxyPassword", "old clear text");
        const QString keys =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/keys";
        QVERIFY(QDir().mkpath(keys));
        // Others may list and enter the key folder, which makes the dialog refuse to use a key
        // from it.
        QVERIFY(QFile::setPermissions(keys, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
        const auto dialog = options();
        dialog->show();
        dialog->rPathEdit()->setText(R_EXECUTABLE);
        dialog->findChild<QLineEdit *>("proxyPassword")->setText("s3cr3t-pw");
        TestSupport::ModalBoxes boxes;
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QVERIFY(boxes.shown.value(0).startsWith("Proxy password|The proxy password was not saved"));
        QCOMPARE(QSettings().value("proxyPassword").toString(), QStringLiteral("old clear text"));
        // Later tests save passwords too and need a key folder with proper rights, so this one is
        // removed.
        QVERIFY(QDir(keys).removeRecursively());
    }

    // A password whose key was damaged is asked for again, and kept once
    // given.
    void lostPasswordIsAskedFor()
    {
        const QString key =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/keys/secrets.key";
        auto dialog = options();
        dialog->show();
        dialog->rPathEdit()->setText(R_EXECUTABLE);
        auto *password = dialog->findChild<QLineEdit *>("proxyPassword");
        auto *lost = dialog->findChild<QLabel *>("proxyPasswordLost");
        QVERIFY(!lost->isVisibleTo(dialog.get()));
        password->setText("first");
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        // Cutting the key to 5 bytes leaves a password in the store that can no longer be read.
        QVERIFY(QFile(key).resize(5));

        dialog = options();
        dialog->show();
        dialog->rPathEdit()->setText(R_EXECUTABLE);
        // The old dialog was destroyed by the assignment together with its fields, so both
        // pointers have to be looked up again.
        password = dialog->findChild<QLineEdit *>("proxyPassword");
        lost = dialog->findChild<QLabel *>("proxyPasswordLost");
        QVERIFY(password->text().isEmpty());
        QVERIFY(lost->isVisibleTo(dialog.get()));
        password->setText("second");
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QVERIFY(!lost->isVisibleTo(dialog.get()));
        // A third dialog reads the password from the store, which shows that the second Apply
        // worked with a usable key again.
        dialog = options();
        QCOMPARE(dialog->findChild<QLineEdit *>("proxyPassword")->text(), QStringLiteral("second"));
        QVERIFY(QFile::remove(key));
    }

    void applyRestartsROnlyForANewPath()
    {
        // The stored path equals the one R is started with, so the first Apply changes nothing and
        // must not disturb the running R.
        QSettings().setValue("rpath", R_EXECUTABLE);
        const auto dialog = options();
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QSignalSpy status(m_r.get(), &RManager::serverStatusChanged);
        dialog->show();
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QCOMPARE(status.count(), 0);
        QCOMPARE(m_r->status(), RManager::Started);

        QTemporaryDir dir;
        // A link called R is a new path to the same program: Apply accepts it, and R can really
        // start from it.
        const QString other = dir.filePath("R");
        QVERIFY(QFile::link(R_EXECUTABLE, other));
        // The previous Apply closed the dialog.
        dialog->show();
        dialog->rPathEdit()->setText(other);
        QTest::mouseClick(buttonNamed(dialog.get(), "Apply"), Qt::LeftButton);
        QCOMPARE(m_r->rPath(), other);
        QVERIFY(status.count() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        // R runs through the link in the temporary folder, which is removed when this test
        // returns, so it is stopped first.
        m_r->stop();
    }

    void escapeAndCloseButton()
    {
        QSettings().setValue("rpath", "/stored/R");
        const auto dialog = options();
        dialog->show();
        // The key press needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->rPathEdit()->setText("/typed/R");
        // Escape is swallowed: the dialog stays open and the typed text is kept. Closing the
        // window drops it and shows the stored path again.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/typed/R"));
        dialog->close();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/stored/R"));

        dialog->show();
        dialog->latexEdit()->setText("/typed/texify");
        QTest::mouseClick(buttonNamed(dialog.get(), "Cancel"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // No LaTeX path was ever stored, so Cancel takes the field back to empty.
        QCOMPARE(dialog->latexEdit()->text(), QString());
    }

    void autoDetectButtons()
    {
        QSettings().setValue("rpath", "/stored/R");
        // With nothing to find, the button warns and leaves the field as it was.
        auto dialog = options();
        TestSupport::ModalBoxes boxes;
        QTest::mouseClick(buttonNamed(dialog.get(), "Auto-detect"), Qt::LeftButton);
        QVERIFY2(boxes.shown.value(0).startsWith("R path|Could not automatically find R."),
                 qPrintable(boxes.shown.join('\n')));
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/stored/R"));

        dialog = options("/found/R", "/found/texify");
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        // The R and LaTeX buttons have the same caption, so both are clicked in a loop.
        for (QPushButton *button : buttons) {
            if (button->text() == "Auto-detect")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(dialog->rPathEdit()->text(), QStringLiteral("/found/R"));
        QCOMPARE(dialog->latexEdit()->text(), QStringLiteral("/found/texify"));
        // Detection fills in the fields; the store is left alone until Apply.
        QVERIFY(!QSettings().value("latexpath").toString().contains("found"));
    }

    void proxyEnabling()
    {
        OptionsProxy proxy;
        auto *use = proxy.findChild<QCheckBox *>("proxy");
        auto *group = proxy.findChild<QGroupBox *>("groupProxy");
        auto *auth = proxy.findChild<QCheckBox *>("proxyAuth");
        auto *login = proxy.findChild<QLineEdit *>("proxyLogin");
        auto *password = proxy.findChild<QLineEdit *>("proxyPassword");
        QVERIFY(!use->isChecked());
        QVERIFY(!group->isEnabled());
        QVERIFY(!login->isEnabled() && !password->isEnabled());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        proxy.show();
        // The default click goes to the middle of the widget, which can lie beside the box and its
        // caption when the widget is stretched. Near the left edge it hits the box.
        QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(5, use->height() / 2));
        QVERIFY(group->isEnabled());
        QTest::mouseClick(auth, Qt::LeftButton, {}, QPoint(5, auth->height() / 2));
        QVERIFY(login->isEnabled() && password->isEnabled());
        proxy.findChild<QLineEdit *>("proxyAddress")->setText("proxy.example");
        // Turning the proxy off disables the group but keeps what was typed, so the address is
        // still stored and is there when the proxy is turned on again.
        QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(5, use->height() / 2));
        QVERIFY(!group->isEnabled());
        proxy.store();
        QCOMPARE(QSettings().value("proxyAddress").toString(), QStringLiteral("proxy.example"));
        QCOMPARE(QSettings().value("proxy").toBool(), false);
    }

    void wrongTypesLoadDefaults()
    {
        {
            // The block ends the life of this QSettings, which writes its values out before the
            // dialog reads them.
            QSettings settings;
            settings.setValue("rpath", QStringList{"a", "b"});
            // As a string this would be a folder called 12, so the default folder below shows that
            // the type is checked and the value not just converted. The same goes for "maybe",
            // which QVariant would read as true.
            settings.setValue("outputfolder", 12);
            settings.setValue("latexpath", QVariantList{1, 2});
            settings.setValue("proxy", "maybe");
            settings.setValue("proxyAuth", QStringList{"x"});
            settings.setValue("proxyAddress", QStringList{"x", "y"});
            settings.setValue("proxyPassword", 5);
        }
        const auto dialog = options();
        QCOMPARE(dialog->rPathEdit()->text(), QString());
        QCOMPARE(dialog->outputEdit()->text(), QDir::homePath() + "/ORVOOutput");
        QCOMPARE(dialog->latexEdit()->text(), QString());
        QVERIFY(!dialog->findChild<QCheckBox *>("proxy")->isChecked());
        QCOMPARE(dialog->findChild<QLineEdit *>("proxyAddress")->text(), QString());
        // An R path of the wrong type counts as none, so this is a first start again.
        QVERIFY(dialog->isFirstTime());
    }
};

ORVO_TEST_MAIN(TestOptions)
#include "tst_options.moc"
