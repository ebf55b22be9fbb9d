#pragma once

#include "ProgramListModel.h"
#include "ProgramListStore.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QTableView;
class WidgetLineEditClear;

// The home page: the programs opened before, most recently run first, with
// search, "Open a program...", run, re-read and remove.
class ProgramChooser : public QWidget
{
    Q_OBJECT

public:
    // `storeFolder`: where "client.db" lives (the application data folder
    // when empty).
    explicit ProgramChooser(QWidget *parent = nullptr, const QString &storeFolder = QString());
    ~ProgramChooser() override;

    // What a package file says about itself; empty when it cannot be read.
    static ProgramInfo readProgramInfo(const QString &path);

    QTableView *table() const { return m_table; }
    ProgramListModel *model() const { return m_model; }
    WidgetLineEditClear *search() const { return m_search; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *refreshButton() const { return m_refresh; }
    ProgramListStore &store() { return *m_store; }

    void runProgram(const QString &path);
    // Runs a program chosen outside the list (a file dialog, the command
    // line, a file manager), which joins the list first.
    void openProgram(const QString &file);
    void removeProgram(const QString &path);
    void refreshProgram(const QString &path);

signals:
    // The runner is to open this package.
    void programRunRequested(const QString &path);

public slots:
    void on_addProgram_clicked();
    void on_refreshPrograms_clicked();
    void on_search(const QString &text);
    void on_programlist_doubleClicked(const QModelIndex &index);
    void on_programlist_customContextMenuRequested(const QPoint &pos);
    void contextExecute();
    void contextRefresh();
    void contextRemove();

protected:
    // Back on the home page: package files are looked for again.
    void showEvent(QShowEvent *event) override;

private:
    // Re-reads a listed package into the store; nothing when not listed.
    std::optional<ProgramInfo> reread(const QString &path);

    std::unique_ptr<ProgramListStore> m_store;
    ProgramListModel *m_model;
    QTableView *m_table;
    WidgetLineEditClear *m_search;
    QPushButton *m_open;
    QPushButton *m_refresh;
    QString m_contextPath;
};
