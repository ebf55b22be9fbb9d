#pragma once

#include "IViewHost.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

class ISequence;
class ProgramManager;
class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
struct StepDefinition;

// The page of a running program: a sidebar with the steps reached so far and
// a stack of step views, one of them visible.
class ProgramViewer : public QWidget, public IViewHost
{
    Q_OBJECT

public:
    static constexpr int keyRole = Qt::UserRole + 1;

    explicit ProgramViewer(QWidget *parent = nullptr);
    ~ProgramViewer() override;

    // Gives the runner the views of the steps shown on this page that need
    // no folder of their own: conditions and the end page.
    static void installViews(ProgramManager &runner);

    // Adds a view (a step view widget) as the current page; with a step
    // definition it also gets a sidebar item and an index entry under `key`.
    void addView(IStepView *view, const StepDefinition *step, const QString &key) override;
    void activateView(IStepView *view) override;
    void showMessage(const QString &text) override;
    void setListType(int mode) override;
    void selectStep(const QString &key);
    // Deletes every step view and empties the sidebar.
    void clear() override;

    QWidget *currentPage() const;
    QStandardItemModel *items() const { return m_items; }
    QListView *list() const { return m_list; }

signals:
    // A step view was added and shown.
    void viewAdded(ISequence *view);

public slots:
    void selectionChanged();

private:
    // Makes `page` current and lets go of the pages of conditions passed.
    void showPage(QWidget *page);

    QWidget *m_sidebar;
    QListView *m_list;
    QStandardItemModel *m_items;
    QStackedWidget *m_pages;
    QLabel *m_message;
    QHash<QString, ISequence *> m_index;
    QIcon m_guiIcon, m_scriptIcon, m_reportIcon, m_endIcon;
};
