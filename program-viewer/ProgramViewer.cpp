/*
 * Puts step views on a stack of pages beside a sidebar of named steps and keeps the two in line.
 * Page 0 is a permanent waiting page with a message; every view comes after it. A view added with
 * its step gets a sidebar row, and the row's key leads to the view through m_index; a view added
 * without one is shown but dropped when another takes its place. Calls that show a step end in
 * selectStep, whose selection change comes back through selectionChanged, the same path a user's
 * click takes.
 */
#include "ProgramViewer.h"

#include "ISequence.h"
#include "ProgramManager.h"
#include "SequenceCondition.h"
#include "SequenceDefinition.h"
#include "SequenceEnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QIcon stepIcon(const char *path)
{
    // The same image serves both modes, because Qt would otherwise derive a tinted one for a
    // selected row. Disabled has none of its own, so Qt still greys it.
    QIcon icon;
    const QPixmap image{QString::fromLatin1(path)};
    icon.addPixmap(image, QIcon::Normal);
    icon.addPixmap(image, QIcon::Selected);
    return icon;
}

template <typename Layout> Layout *tight(QWidget *widget)
{
    auto *layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

ProgramViewer::ProgramViewer(QWidget *parent)
    : QWidget(parent)
    , m_sidebar(new QWidget(this))
    , m_list(new QListView(m_sidebar))
    , m_items(new QStandardItemModel(this))
    , m_pages(new QStackedWidget(this))
    , m_message(new QLabel(tr("Waiting for R..."), m_pages))
    , m_guiIcon(stepIcon(":/program-viewer/images/sequence-gui.png"))
    , m_scriptIcon(stepIcon(":/program-viewer/images/sequence-script.png"))
    , m_reportIcon(stepIcon(":/program-viewer/images/sequence-report.png"))
    , m_endIcon(stepIcon(":/program-viewer/images/sequence-end.png"))
{
    auto *layout = tight<QHBoxLayout>(this);

    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setFixedWidth(200);
    auto *sidebarLayout = tight<QVBoxLayout>(m_sidebar);
    auto *title = new QLabel(tr("Sequence"), m_sidebar);
    title->setObjectName(QStringLiteral("sidebar-title"));
    title->setFixedWidth(200);
    sidebarLayout->addWidget(title);
    m_list->setObjectName(QStringLiteral("sidebar-list"));
    m_list->setFixedWidth(200);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->setIconSize(QSize(16, 16));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(m_items);
    sidebarLayout->addWidget(m_list);
    layout->addWidget(m_sidebar);

    m_pages->setObjectName(QStringLiteral("sequences"));
    auto *wait = new QWidget(m_pages);
    wait->setObjectName(QStringLiteral("sequenceWait"));
    m_message->setObjectName(QStringLiteral("viewer-message"));
    m_message->setAlignment(Qt::AlignCenter);
    tight<QVBoxLayout>(wait)->addWidget(m_message);
    // Added first so that it has index 0, which showMessage, showPage and clear rely on.
    m_pages->addWidget(wait);
    layout->addWidget(m_pages);

    // Must follow setModel, which gives the list a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProgramViewer::selectionChanged);
}

ProgramViewer::~ProgramViewer() = default;

void ProgramViewer::installViews(ProgramManager &runner)
{
    runner.setViewFactory(StepCondition, [](ProgramManager &manager, const StepDefinition &step,
                                            const StepReference &reference) {
        return new SequenceCondition(&manager, manager.r(), reference.file,
                                     step.dataText(QStringLiteral("r")),
                                     step.dataText(QStringLiteral("nextStepOnFalse")));
    });
    runner.setViewFactory(
        StepEnd, [](ProgramManager &manager, const StepDefinition &, const StepReference &) {
            return new SequenceEnd(&manager, manager.r());
        });
}

// Takes over `stepView`: it is either deleted here or becomes a page of the stack.
void ProgramViewer::addView(IStepView *stepView, const StepDefinition *step, const QString &key)
{
    auto *view = dynamic_cast<ISequence *>(stepView);
    if (!view) { // nothing this page can show
        delete stepView;
        return;
    }
    m_pages->addWidget(view);
    showPage(view);
    emit viewAdded(view);
    if (!step)
        return;
    auto *item = new QStandardItem(step->name);
    // The sidebar is narrow: a long name is cut, and shown whole on hover.
    item->setToolTip(step->name);
    switch (step->type) {
    case StepGui:
        item->setIcon(m_guiIcon);
        break;
    case StepScript:
        item->setIcon(m_scriptIcon);
        break;
    case StepReport:
        item->setIcon(m_reportIcon);
        break;
    case StepEnd:
        item->setIcon(m_endIcon);
        break;
    default:
        break;
    }
    item->setData(key, keyRole);
    item->setEditable(false);
    // Disabled only until selectStep below enables it.
    item->setEnabled(false);
    m_items->appendRow(item);
    // Has to precede selectStep, since the selection it makes runs selectionChanged, which looks
    // the key up here.
    m_index.insert(key, view);
    selectStep(key);
}

void ProgramViewer::selectStep(const QString &key)
{
    for (int row = 0; row < m_items->rowCount(); ++row) {
        QStandardItem *item = m_items->item(row);
        if (item->data(keyRole).toString() != key)
            continue;
        // Enabled before it is selected, as Qt leaves disabled items out of selectedIndexes and
        // selectionChanged would then find nothing. The row stays enabled, so the user can click
        // back to a step already visited.
        item->setEnabled(true);
        m_list->selectionModel()->select(item->index(), QItemSelectionModel::ClearAndSelect);
    }
}

// A condition's page is of no use once another is shown: it has no place in
// the sidebar to come back to, and a program that loops over conditions
// would otherwise pile them up. It may be the caller (a condition that goes
// on), so it goes once control is back in the event loop.
void ProgramViewer::showPage(QWidget *page)
{
    m_pages->setCurrentWidget(page);
    // Runs backwards because removing a page shifts those after it. With waiting page, indexed
    // view, condition and new page at 0 to 3, showing 3 removes only 2.
    for (int index = m_pages->count() - 1; index >= 1; --index) {
        QWidget *other = m_pages->widget(index);
        auto *sequence = qobject_cast<ISequence *>(other);
        if (other == page || !sequence ||
            std::find(m_index.cbegin(), m_index.cend(), sequence) != m_index.cend())
            continue;
        m_pages->removeWidget(other);
        other->deleteLater();
    }
}

// Brings back a view already on the stack. A view without a key is shown and leaves the sidebar
// selection as it was.
void ProgramViewer::activateView(IStepView *stepView)
{
    auto *view = dynamic_cast<ISequence *>(stepView);
    if (!view)
        return;
    showPage(view);
    // The first key in key order that holds the view.
    QString first;
    // One view can stand under several keys: if "b" and "a" both hold it, "a" is selected,
    // whatever order the index yields them in.
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) {
        if (it.value() == view && (first.isNull() || it.key() < first))
            first = it.key();
    }
    if (!first.isNull())
        selectStep(first);
}

void ProgramViewer::selectionChanged()
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return;
    const QString key = selected.first().data(keyRole).toString();
    const QStandardItem *item = m_items->itemFromIndex(selected.first());
    // Switches the page directly instead of through showPage, so a condition's page hidden by a
    // click stays alive until the next showPage.
    if (item && item->isSelectable() && m_index.contains(key))
        m_pages->setCurrentWidget(m_index.value(key));
}

// Covers the current step without removing it; the pages and the sidebar selection stay as they
// are.
void ProgramViewer::showMessage(const QString &text)
{
    m_message->setText(text);
    m_pages->setCurrentIndex(0);
}

void ProgramViewer::setListType(int mode)
{
    // Mode 2 hides the sidebar; any other value shows it.
    m_sidebar->setVisible(mode != 2);
}

void ProgramViewer::clear()
{
    // Away from the page shown first: taking away the page shown would show
    // each next one in turn, and show and hide all of its widgets.
    m_pages->setCurrentIndex(0);
    for (int page = m_pages->count() - 1; page >= 1; --page) {
        QWidget *view = m_pages->widget(page);
        m_pages->removeWidget(view);
        // Deleted at once, not through deleteLater as in showPage, so clear must not be called
        // from code running inside one of these views.
        delete view;
    }
    m_items->clear();
    m_index.clear();
}

// May be the waiting page, so the result is not necessarily an ISequence.
QWidget *ProgramViewer::currentPage() const
{
    return m_pages->currentWidget();
}
