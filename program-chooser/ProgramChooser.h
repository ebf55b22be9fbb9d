#pragma once

#include "ProgramListStore.h"

#include <QWidget>

#include <memory>

class QPushButton;
class QTableWidget;
class WidgetLineEditClear;

// The home page: the programs opened before, most recently run first, with
// search, "Open a program...", run, re-read and remove.
class ProgramChooser : public QWidget
{
    Q_OBJECT

public:
    static constexpr int pathRole = Qt::UserRole + 1;

    // `storeFolder`: where "client.db" lives (the application data folder
    // when empty).
    explicit ProgramChooser(QWidget *parent = nullptr, const QString &storeFolder = QString());
    ~ProgramChooser() override;

    // What a package file says about itself; empty when it cannot be read.
    static ProgramInfo readProgramInfo(const QString &path);

    QTableWidget *table() const { return m_table; }
    WidgetLineEditClear *search() const { return m_search; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *refreshButton() const { return m_refresh; }
    ProgramListStore &store() { return *m_store; }

    void runProgram(const QString &path);
    void removeProgram(const QString &path);
    void refreshProgram(const QString &path);

signals:
    // The runner is to open this package.
    void programRunRequested(const QString &path);

public slots:
    void on_addProgram_clicked();
    void on_refreshPrograms_clicked();
    void on_search(const QString &text);
    void on_programlist_cellDoubleClicked(int row, int column);
    void on_programlist_customContextMenuRequested(const QPoint &pos);
    void contextExecute();
    void contextRefresh();
    void contextRemove();

private:
    void fill(const QVector<ProgramInfo> &programs);
    void addRow(const ProgramInfo &info);
    int rowOf(const QString &path) const;

    std::unique_ptr<ProgramListStore> m_store;
    QTableWidget *m_table;
    WidgetLineEditClear *m_search;
    QPushButton *m_open;
    QPushButton *m_refresh;
    QString m_contextPath;
};
