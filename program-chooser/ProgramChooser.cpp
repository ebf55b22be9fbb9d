/*
 * Builds the home page's widgets in code and turns the user's actions into changes to the stored
 * program list and to the model that shows it. Paths come from the file dialog, a double click or
 * the context menu; openProgram() first lists a path not yet known, and runProgram() stamps the
 * time and emits programRunRequested(). Changes go to the store first and to the model second,
 * because the model reads its rows back from the store. A refresh reads the package manifests
 * again but keeps the stored time of the last run.
 */
#include "ProgramChooser.h"

#include "ProgramPackage.h"
#include "WidgetLineEditClear.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString lastOpenDirKey = QStringLiteral("clientLastOpenDir");

// Returns the widget it names, so that naming fits into an expression, even in the constructor's
// initializer list. Style sheets can select widgets by these names, so renaming one can cost it
// its styling.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// The model is built on *m_store, so m_store must stay declared before m_model in the class:
// members are initialized in the order of their declaration.
ProgramChooser::ProgramChooser(QWidget *parent, const QString &storeFolder)
    : QWidget(parent)
    , m_store(std::make_unique<ProgramListStore>(
          storeFolder,
          [this](const ProgramListStore::Failure &failure) {
              // Any severity other than Warning is shown as critical. The box is modal: exec()
              // returns only once the user has closed it.
              QMessageBox box(failure.severity == ProgramListStore::Failure::Warning
                                  ? QMessageBox::Warning
                                  : QMessageBox::Critical,
                              failure.title, failure.text, QMessageBox::Ok, this);
              box.exec();
          }))
    , m_model(new ProgramListModel(*m_store, this))
    , m_table(named(new QTableView, "home-list"))
    , m_search(new WidgetLineEditClear)
    , m_open(named(new QPushButton(tr("Open a program...")), "home-open"))
    , m_refresh(named(new QPushButton, "refreshPrograms"))
{
    setWindowTitle(tr("Form"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Built for the style sheet's sake; the folder list has no use yet.
    auto *folders = named(new QWidget(this), "foldersLayout");
    folders->setFixedWidth(200);
    auto *folderLayout = new QVBoxLayout(folders);
    folderLayout->addWidget(named(new QListWidget(folders), "home-folders"));
    folders->hide();
    layout->addWidget(folders);

    auto *home = named(new QStackedWidget(this), "home");
    layout->addWidget(home);
    auto *page = named(new QWidget(home), "page");
    home->addWidget(page);
    auto *pageLayout = new QVBoxLayout(page);

    auto *addSection = named(new QWidget(page), "addSection");
    auto *addLayout = new QVBoxLayout(addSection);
    auto *title = named(new QLabel(tr("Open a program or a folder"), addSection), "home-title");
    title->setAlignment(Qt::AlignCenter);
    title->hide();
    addLayout->addWidget(title);
    auto *addRow = new QHBoxLayout;
    addRow->addStretch();
    addRow->addWidget(m_open);
    addRow->addStretch();
    addLayout->addLayout(addRow);
    pageLayout->addWidget(addSection);

    auto *listInfo = named(new QWidget(page), "layoutListInfo");
    auto *infoRow = named(new QHBoxLayout(listInfo), "horizontalLayout_5");
    infoRow->addWidget(named(new QLabel(tr("Recents programs"), listInfo), "home-recent-title"));
    infoRow->addStretch();
    m_refresh->setFlat(true);
    m_refresh->setIcon(QIcon(QStringLiteral(":/program-chooser/images/refresh.png")));
    m_refresh->setToolTip(tr("Refresh the information of every program"));
    infoRow->addWidget(m_refresh);
    m_search->setMaximumWidth(120);
    infoRow->addWidget(m_search);
    pageLayout->addWidget(listInfo);

    auto *container = named(new QWidget(page), "home-list-container");
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_table);
    pageLayout->addWidget(container);

    m_table->setModel(m_model);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setDropIndicatorShown(false);
    m_table->setDragDropOverwriteMode(false);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();
    // Rows of one height: the view need not measure each of thousands.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The name takes whatever width the other columns leave.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < ProgramListModel::columns; ++column)
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Sized to the rows in view: measuring thousands of rows at every search
    // keystroke costs more than a frame.
    m_table->horizontalHeader()->setResizeContentsPrecision(0);

    // These connections are made by hand. Calling QMetaObject::connectSlotsByName() as well would
    // run on_refreshPrograms_clicked() twice for a click, since the button's object name is
    // "refreshPrograms".
    connect(m_open, &QPushButton::clicked, this, &ProgramChooser::on_addProgram_clicked);
    connect(m_refresh, &QPushButton::clicked, this, &ProgramChooser::on_refreshPrograms_clicked);
    connect(m_search, &QLineEdit::textChanged, this, &ProgramChooser::on_search);
    connect(m_table, &QTableView::doubleClicked, this,
            &ProgramChooser::on_programlist_doubleClicked);
    connect(m_table, &QTableView::customContextMenuRequested, this,
            &ProgramChooser::on_programlist_customContextMenuRequested);

    // The first rows must be read before sorting is turned on: sort() reloads as many rows as are
    // already built, so with none built it would read none.
    m_model->setFilter(QString());
    // Enabling sorting sorts by the indicator: most recently run first.
    m_table->horizontalHeader()->setSortIndicator(ProgramListModel::executedColumn,
                                                  Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
}

ProgramChooser::~ProgramChooser() = default;

void ProgramChooser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model remembers whether a package file was there, so one moved or deleted while another
    // page was shown would otherwise go unnoticed.
    m_model->forgetFileChecks();
}

// The path is filled in only after the manifest has been read, so an empty path in the result
// tells the caller that the file is missing or has no usable manifest.
ProgramInfo ProgramChooser::readProgramInfo(const QString &path)
{
    ProgramInfo info;
    if (!QFileInfo(path).isFile())
        return info;
    const Manifest manifest = readPackageManifest(path);
    if (manifest.root().isEmpty())
        return info;
    const QList<HistoryEntry> history = manifest.history();
    info.path = path;
    info.name = manifest.name();
    info.company = manifest.company();
    // The version is that of the first history entry, and stays empty for a package without
    // history.
    info.version = history.isEmpty() ? QString() : history.first().version;
    info.created = manifest.created().date();
    info.updated = manifest.lastChange().date();
    // A program joining the list counts as run now; reread() puts the stored time back over this
    // one.
    info.executed = QDateTime::currentDateTime();
    return info;
}

void ProgramChooser::on_addProgram_clicked()
{
    QSettings settings;
    const QString start = settings.value(lastOpenDirKey).toString();
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Open program"), start, tr("ORVO Program (*.kel)"));
    if (file.isEmpty())
        return;
    // Remembered only once a file was chosen, so cancelling the dialog leaves the starting folder
    // as it was.
    settings.setValue(lastOpenDirKey, QFileInfo(file).absolutePath());
    openProgram(file);
}

void ProgramChooser::openProgram(const QString &file)
{
    // The path is the key in both store and model. Made absolute, "a.kel" opened from /home/x and
    // "/home/x/a.kel" are one entry, not two.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (m_store->getProgram(path).path.isEmpty()) {
        const ProgramInfo info = readProgramInfo(path);
        // The model is told only when the store took the program, since its reload looks for the
        // new row there. A package without a readable manifest or a name is not listed, but is
        // still passed on to be run.
        if (!info.path.isEmpty() && !info.name.isEmpty() && m_store->addProgram(info))
            m_model->addProgram(path);
    }
    runProgram(path);
}

void ProgramChooser::runProgram(const QString &path)
{
    ProgramInfo info = m_store->getProgram(path);
    if (!info.path.isEmpty()) {
        info.executed = QDateTime::currentDateTime();
        // The store must have the new time before setExecuted() reloads the rows, or they would
        // come back in the old order.
        m_store->updateProgram(info);
        m_model->setExecuted(path, info.executed);
    }
    // Emitted for unlisted paths too: being in the list is not a condition for running.
    emit programRunRequested(path);
}

// Takes the program off the list only; the package file is not touched here.
void ProgramChooser::removeProgram(const QString &path)
{
    if (m_store->getProgram(path).path.isEmpty())
        return;
    m_store->removeProgram(path);
    m_model->removeProgram(path);
}

// Returns the new information without telling the model, so that a caller with many paths can pass
// them on together.
std::optional<ProgramInfo> ProgramChooser::reread(const QString &path)
{
    const ProgramInfo stored = m_store->getProgram(path);
    if (stored.path.isEmpty())
        return std::nullopt;
    ProgramInfo fresh = readProgramInfo(path);
    // readProgramInfo() stamped the current time. Without this line a refresh would look like a
    // run and move the program to the top of a list sorted by last run.
    fresh.executed = stored.executed;
    m_store->updateProgram(fresh);
    return fresh;
}

void ProgramChooser::refreshProgram(const QString &path)
{
    if (const std::optional<ProgramInfo> fresh = reread(path))
        m_model->updatePrograms({{path, *fresh}});
}

void ProgramChooser::on_refreshPrograms_clicked()
{
    // Must come before allPaths(), which leaves out packages remembered as missing: one that has
    // been put back is then found again.
    m_model->forgetFileChecks();
    QHash<QString, ProgramInfo> fresh;
    // These are the programs the current search finds, including those beyond the rows built so
    // far.
    for (const QString &path : m_model->allPaths()) {
        if (const std::optional<ProgramInfo> info = reread(path))
            fresh.insert(path, *info);
    }
    // One call for all of them means one reload of the rows instead of one for each program.
    m_model->updatePrograms(fresh);
}

void ProgramChooser::on_search(const QString &text)
{
    m_model->setFilter(text);
}

void ProgramChooser::on_programlist_doubleClicked(const QModelIndex &index)
{
    runProgram(m_model->pathAt(index.row()));
}

void ProgramChooser::on_programlist_customContextMenuRequested(const QPoint &pos)
{
    // Cleared first, so that a click beside the rows does not leave the path of an earlier menu
    // behind.
    m_contextPath.clear();
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid())
        return;
    const QString path = m_model->pathAt(index.row());
    if (path.isEmpty())
        return;
    // The path is kept rather than the row number, which may belong to another program by the time
    // an action is chosen.
    m_contextPath = path;
    QMenu menu(this);
    menu.addAction(QIcon(QStringLiteral(":/program-chooser/images/execute.png")), tr("&Execute"),
                   this, &ProgramChooser::contextExecute);
    menu.addAction(QIcon(QStringLiteral(":/program-chooser/images/update.png")),
                   tr("&Refresh info"), this, &ProgramChooser::contextRefresh);
    menu.addAction(QIcon(QStringLiteral(":/program-chooser/images/remove.png")),
                   tr("&Remove from list"), this, &ProgramChooser::contextRemove);
    // The position arrives in the viewport's coordinates, not the table's, which also include the
    // header. exec() waits until the menu closes, so the menu can live on the stack.
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}

void ProgramChooser::contextExecute()
{
    runProgram(m_contextPath);
}

void ProgramChooser::contextRefresh()
{
    refreshProgram(m_contextPath);
}

void ProgramChooser::contextRemove()
{
    removeProgram(m_contextPath);
}
