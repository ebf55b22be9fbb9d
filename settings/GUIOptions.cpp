/*
 * Lets the user edit the paths of R and texify, the default output folder and the proxy, with
 * QSettings keeping them between sessions. The constructor builds the window and then load() fills
 * it: stored values first, detected or default ones where none are stored, and a linked
 * configuration file last, so that its entries win. What is typed, chosen or detected by button
 * stays in the path and folder fields until submit() has checked it, given it to the R session and
 * stored it. cancel() and closing the window put the stored paths back, and the same dialog can be
 * shown again.
 */
#include "GUIOptions.h"

#include "ConfigFile.h"
#include "Helpers.h"
#include "OptionsProxy.h"
#include "PathDetection.h"
#include "Platform.h"
#include "RManager.h"
#include "SettingsValue.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// applyConfigFile() compares the keys of configuration file entries with these names too, so they
// are shared with that file. Renaming one leaves the value stored under the old name unread.
const QString rPathKey = QStringLiteral("rpath");
const QString outputKey = QStringLiteral("outputfolder");
const QString latexKey = QStringLiteral("latexpath");
const QString configKey = QStringLiteral("configFile");

QLabel *sectionLabel(const QString &text, int topMargin, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setContentsMargins(0, topMargin, 0, 0);
    label->setAlignment(Qt::AlignLeft);
    return label;
}

// The new row already belongs to `into` when it is returned, so callers only have to fill it. Rows
// therefore appear in the order of the calls.
QHBoxLayout *row(QVBoxLayout *into)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(10);
    into->addLayout(layout);
    return layout;
}

// Blocks until the box is closed, so a caller can move the focus to the offending field right
// afterwards.
void warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    box.exec();
}
} // namespace

// Hands over the functions without calling them; the search runs when load() or an "Auto-detect"
// button needs it.
GUIOptions::Detectors GUIOptions::platformDetectors()
{
    return {&PathDetection::detectRPath, &PathDetection::detectTexifyPath};
}

// `parent` has no effect while a dialog exists. The QPointer turns null when the dialog is
// deleted, so the next call builds a new one, which loads the settings again, instead of returning
// a dangling pointer.
GUIOptions *GUIOptions::getInstance(QWidget *parent)
{
    // Owned by its parent; made again if the parent took it along.
    static QPointer<GUIOptions> instance;
    if (!instance)
        instance = new GUIOptions(parent);
    return instance;
}

// A null `r` stands for the shared RManager session. m_settings is default-constructed, so the
// application's organization and name must be set before the dialog is made. The window has to be
// built before load(), which writes straight into its fields.
GUIOptions::GUIOptions(QWidget *parent, IRSession *r, Detectors detectors)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_r(r ? r : RManager::getInstance())
    , m_detectors(std::move(detectors))
{
    buildWindow();
    load();
}

// All buttons made here share one object name, so looking one up by that name cannot tell them
// apart.
QPushButton *GUIOptions::button(const QString &text, const char *icon)
{
    auto *pushButton = new QPushButton(QIcon(QLatin1String(icon)), text, this);
    pushButton->setObjectName(QStringLiteral("nicebutton"));
    return pushButton;
}

// Creates and connects the widgets but fills in no paths. The order of creation also gives the
// default tab order.
void GUIOptions::buildWindow()
{
    setObjectName(QStringLiteral("options"));
    setWindowTitle(tr("Options"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/options.png")));
    setFixedSize(590, 540);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(5);

    QHBoxLayout *top = row(layout);
    top->setSpacing(layout->spacing());
    auto *title = new QLabel(tr("Options"), this);
    title->setObjectName(QStringLiteral("options_title"));
    top->addWidget(title);
    top->addWidget(createHorizontalFiller());
    QPushButton *config = button(tr("Config file..."), ":/resources/open.png");
    m_unlink = button(tr("Unlink config"), ":/resources/link_break.png");
    top->addWidget(config);
    top->addWidget(m_unlink);

    m_firstTimeHint = new QLabel(tr("Please take a minute to configure the software."), this);
    m_firstTimeHint->setObjectName(QStringLiteral("options_firstime"));
    m_firstTimeHint->setContentsMargins(0, 10, 0, 0);
    m_firstTimeHint->hide();
    layout->addWidget(m_firstTimeHint);

    layout->addWidget(sectionLabel(tr("Path to %1:").arg(Platform::rExecutableName()), 30, this));
    QHBoxLayout *rRow = row(layout);
    m_rPath = new QLineEdit(this);
    QPushButton *detectR = button(tr("Auto-detect"), ":/resources/bullet_feed.png");
    QPushButton *chooseRButton = button(tr("Choose..."), ":/resources/open-folder.png");
    rRow->addWidget(m_rPath);
    rRow->addWidget(detectR);
    rRow->addWidget(chooseRButton);

    layout->addWidget(sectionLabel(tr("Default output folder:"), 20, this));
    QHBoxLayout *outputRow = row(layout);
    m_output = new QLineEdit(this);
    QPushButton *chooseOutputButton = button(tr("Choose..."), ":/resources/open-folder.png");
    outputRow->addWidget(m_output);
    outputRow->addWidget(chooseOutputButton);

    layout->addWidget(
        sectionLabel(tr("Path to %1 file:").arg(Platform::texifyExecutableName()), 20, this));
    QHBoxLayout *latexRow = row(layout);
    m_latex = new QLineEdit(this);
    QPushButton *detectLatex = button(tr("Auto-detect"), ":/resources/bullet_feed.png");
    QPushButton *chooseLatexButton = button(tr("Choose..."), ":/resources/open-folder.png");
    latexRow->addWidget(m_latex);
    latexRow->addWidget(detectLatex);
    latexRow->addWidget(chooseLatexButton);

    m_proxy = new OptionsProxy(this);
    layout->addWidget(m_proxy);
    layout->addWidget(createVerticalFiller());

    QHBoxLayout *bottom = row(layout);
    bottom->addStretch();
    QPushButton *apply = button(tr("Apply"), ":/resources/submit.png");
    // Makes Enter in one of the text fields press Apply.
    apply->setDefault(true);
    QPushButton *cancelButton = button(tr("Cancel"), ":/resources/cancel.png");
    bottom->addWidget(apply);
    bottom->addWidget(cancelButton);

    connect(config, &QPushButton::clicked, this, &GUIOptions::configFile);
    connect(m_unlink, &QPushButton::clicked, this, &GUIOptions::unlinkConfigFile);
    connect(detectR, &QPushButton::clicked, this, &GUIOptions::buttonAutoDetectR);
    connect(chooseRButton, &QPushButton::clicked, this, &GUIOptions::chooseR);
    connect(chooseOutputButton, &QPushButton::clicked, this, &GUIOptions::chooseOutput);
    connect(detectLatex, &QPushButton::clicked, this, &GUIOptions::buttonAutoDetectLatex);
    connect(chooseLatexButton, &QPushButton::clicked, this, &GUIOptions::chooseLatex);
    connect(apply, &QPushButton::clicked, this, &GUIOptions::submit);
    connect(cancelButton, &QPushButton::clicked, this, &GUIOptions::cancel);
}

// Runs once, from the constructor. m_firstTime ends up true when a path was detected instead of
// read from the settings, or when the R path or the output folder is still empty at the end.
void GUIOptions::load()
{
    m_firstTime = false;

    QString rPath;
    // Asks whether the key exists, not whether it has text: an empty path that was stored counts
    // as an answer and does not start a new search.
    if (m_settings.contains(rPathKey)) {
        rPath = SettingsValue::text(m_settings.value(rPathKey));
    } else {
        rPath = m_detectors.r();
        // A detected path is used right away but not stored, so the user is asked to look at it.
        // If nothing was found, the check at the end of load() sets the flag, unless the
        // configuration file supplies a path.
        m_firstTime = !rPath.isEmpty();
    }
    m_rPath->setText(rPath);
    m_r->setRPath(rPath);

    QString output = SettingsValue::text(m_settings.value(outputKey));
    // Unlike the R path, an empty value is treated like a missing one. The default folder is
    // stored at once, so it holds even if the user never presses Apply.
    if (output.isEmpty()) {
        const QString folder = QDir::homePath() + QStringLiteral("/ORVOOutput");
        QDir().mkpath(folder);
        output = QFileInfo(folder).absoluteFilePath();
        m_settings.setValue(outputKey, output);
    }
    m_output->setText(output);
    m_r->setOutputFolder(output);

    QString latex;
    if (m_settings.contains(latexKey)) {
        latex = SettingsValue::text(m_settings.value(latexKey));
        // A path whose file has gone is stored as empty. The key still exists after that, so later
        // starts leave the field empty instead of searching; the "Auto-detect" button does search
        // again.
        if (!QFileInfo(latex).isFile()) {
            latex.clear();
            m_settings.setValue(latexKey, latex);
        }
    } else {
        latex = m_detectors.texify();
        // Finding no texify does not raise the flag, because this path is optional: submit()
        // accepts it empty.
        if (!latex.isEmpty())
            m_firstTime = true;
    }
    m_latex->setText(latex);

    // Depends on the link, not on whether the file can be read, so a link to a broken file can
    // still be removed.
    if (!m_settings.contains(configKey))
        m_unlink->hide();
    applyConfigFile();

    // Checked after the configuration file has been applied, since that may have filled in the R
    // path.
    if (m_rPath->text().isEmpty() || m_output->text().isEmpty())
        m_firstTime = true;
    if (m_firstTime)
        m_firstTimeHint->show();
}

// Works in two stages: a file that is not well formed changes nothing, and one that is well formed
// but not rooted brings up the unlink button without applying any entry. Used at loading and after
// a new file has been chosen.
void GUIOptions::applyConfigFile()
{
    const QString path = SettingsValue::text(m_settings.value(configKey));
    if (path.isEmpty())
        return;
    const ConfigFile::Result config = ConfigFile::read(path);
    if (!config.wellFormed)
        return;
    m_unlink->show();
    if (!config.rooted)
        return;
    ConfigFile::apply(config.entries, m_settings);
    // Entries are taken in file order, so if a key occurs twice the later value stays in the
    // field.
    for (const ConfigFile::Entry &entry : config.entries) {
        if (entry.key == rPathKey) {
            m_rPath->setText(entry.value);
            m_r->setRPath(entry.value);
        } else if (entry.key == latexKey) {
            m_latex->setText(entry.value);
        }
    }
    // The proxy widget reads the settings through its own QSettings, so it must be reloaded after
    // the entries have been applied to them.
    m_proxy->load();
}

void GUIOptions::configFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose ORVO config file"),
                                                      QString(), tr(".xml (*.xml)"));
    if (path.isEmpty())
        return;
    // The link is stored before the file is read and is kept even if the file turns out not to be
    // well formed; load() then tries it again at the next start.
    m_settings.setValue(configKey, path);
    applyConfigFile();
}

void GUIOptions::unlinkConfigFile()
{
    QMessageBox box(QMessageBox::Question, tr("Confirmation"),
                    tr("Do you really want to stop reading the configuration from the specified "
                       "config file?"),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    // Dismissing the box gives a result other than Yes and so keeps the link.
    if (box.exec() != QMessageBox::Yes)
        return;
    // Only the link goes. Values already taken from the file stay in the settings and in the
    // fields.
    m_settings.remove(configKey);
    m_unlink->hide();
}

void GUIOptions::buttonAutoDetectR()
{
    autoDetect(m_detectors.r(), m_rPath, tr("R path"),
               tr("Could not automatically find R. Please manually specify the %1 file.")
                       .arg(Platform::rExecutableName()) +
                   QLatin1Char('\n') + tr("(Example: %1)").arg(Platform::exampleRPath()));
}

void GUIOptions::buttonAutoDetectLatex()
{
    autoDetect(m_detectors.texify(), m_latex, tr("Latex path"),
               tr("Could not automatically find %1. Please manually specify the %2 file.")
                       .arg(Platform::texDistributionName(), Platform::texifyExecutableName()) +
                   QLatin1Char('\n') + tr("(Example: %1)").arg(Platform::exampleTexifyPath()));
}

// A miss leaves the field's text alone. A hit changes just the field: the settings and the R
// session get the path when submit() runs.
void GUIOptions::autoDetect(const QString &found, QLineEdit *field, const QString &title,
                            const QString &notFound)
{
    if (found.isEmpty())
        warn(this, title, notFound);
    else
        field->setText(found);
}

void GUIOptions::chooseR()
{
    chooseExecutable(Platform::rExecutableName(), m_rPath);
}

void GUIOptions::chooseOutput()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose default directory"),
                                                             QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        m_output->setText(folder);
}

void GUIOptions::chooseLatex()
{
    chooseExecutable(Platform::texifyExecutableName(), m_latex);
}

// An empty result means the file dialog was cancelled, and the field keeps its text. Nothing is
// checked here; for R, submit() does that.
void GUIOptions::chooseExecutable(const QString &fileName, QLineEdit *field)
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Choose %1 file").arg(fileName), QString(), Platform::executableFilter(fileName));
    if (!path.isEmpty())
        field->setText(path);
}

// All checks come before the first change to the settings or the R session, so a rejected form
// leaves both as they were and the dialog open. The texify path is stored unchecked; load()
// empties it at the next start if it names no file.
void GUIOptions::submit()
{
    const QString rPath = m_rPath->text();
    const QString output = m_output->text();
    const QString latex = m_latex->text();
    if (rPath.isEmpty() || !Platform::isRExecutablePath(rPath)) {
        warn(this, tr("R path"),
             tr("Please select the %1 file of your R installation.")
                 .arg(Platform::rExecutableName()));
        m_rPath->setFocus();
        m_rPath->selectAll();
        return;
    }
    if (output.isEmpty()) {
        warn(this, tr("R path"), tr("Please select a default output folder for reports."));
        m_output->setFocus();
        m_output->selectAll();
        return;
    }
    // Made now, so that no program runs with its results going nowhere.
    if (!QDir().mkpath(output) || !QFileInfo(output).isWritable()) {
        warn(this, tr("Output folder"),
             tr("The output folder %1 cannot be created or written to. Please choose another "
                "one.")
                 .arg(QDir::toNativeSeparators(output)));
        m_output->setFocus();
        m_output->selectAll();
        return;
    }
    // Hides the hint but leaves m_firstTime alone, so isFirstTime() goes on reporting what load()
    // found.
    m_firstTimeHint->hide();
    m_r->setRPath(rPath);
    m_r->setOutputFolder(output);
    // May show a warning of its own about the password. It returns nothing, so the paths below are
    // stored in any case.
    m_proxy->store();
    m_settings.setValue(rPathKey, rPath);
    m_settings.setValue(outputKey, output);
    m_settings.setValue(latexKey, latex);
    // Writes the settings out now instead of leaving it to Qt's event loop, so a crash soon after
    // does not lose them.
    m_settings.sync();
    hide();
}

// Goes back to what is stored, not to what the fields held when the dialog was opened, so paths
// accepted by submit() survive a later cancel.
void GUIOptions::restoreFields()
{
    m_rPath->setText(SettingsValue::text(m_settings.value(rPathKey)));
    m_output->setText(SettingsValue::text(m_settings.value(outputKey)));
    m_latex->setText(SettingsValue::text(m_settings.value(latexKey)));
}

// hide() sends no close event, so the fields have to be restored here as well as in closeEvent().
void GUIOptions::cancel()
{
    restoreFields();
    hide();
}

// Passed on, Escape would make QDialog reject the dialog without going through cancel(). Accepting
// the event here keeps the dialog open; other keys, such as Enter for the default button, reach
// the base class.
void GUIOptions::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reached through the window's close button. Closing counts as cancelling, so unsaved paths do not
// turn up when the dialog is shown again.
void GUIOptions::closeEvent(QCloseEvent *event)
{
    restoreFields();
    QDialog::closeEvent(event);
}
