#pragma once

#include "IRSession.h"
#include "PackageWriter.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

// Step files as text: a sequence of steps, and one step.
namespace StepFiles {
inline QByteArray steps(const QString &start, const QStringList &stepObjects)
{
    return QStringLiteral("{\"start\": \"%1\", \"steps\": [%2]}")
        .arg(start, stepObjects.join(QLatin1Char(',')))
        .toUtf8();
}
inline QString step(const QString &id, const QString &type, const QString &next = QString(),
                    const QString &data = QStringLiteral("{}"))
{
    return QStringLiteral("{\"id\": \"%1\", \"name\": \"Step %1\", \"type\": \"%2\", "
                          "\"nextStep\": \"%3\", \"data\": %4}")
        .arg(id, type, next, data);
}
} // namespace StepFiles

// A runner that shows its steps in a viewer and talks to the given R; the
// programs it opens are packages built at test time. Conditions and the end
// page come with it; tests add the views of the other kinds.
class RunnerFixture
{
public:
    QTemporaryDir dir;
    std::unique_ptr<ProgramViewer> viewer;
    std::unique_ptr<ProgramManager> runner;
    // errorReported(text) and programFailed(text, details).
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> failures;

    void setUp(IRSession *r)
    {
        r->setOutputFolder(dir.filePath(QStringLiteral("output")));
        QDir().mkpath(dir.filePath(QStringLiteral("output")));
        viewer = std::make_unique<ProgramViewer>();
        viewer->show();
        runner = std::make_unique<ProgramManager>(r, viewer.get());
        ProgramViewer::installViews(*runner);
        errors = std::make_unique<QSignalSpy>(runner.get(), &ProgramManager::errorReported);
        failures = std::make_unique<QSignalSpy>(runner.get(), &ProgramManager::programFailed);
    }
    void tearDown()
    {
        runner->close();
        errors.reset();
        failures.reset();
        runner.reset();
        viewer.reset();
    }

    // A package of a manifest and `entries`, named `name` (else numbered).
    QString package(const QVector<PackageWriter::Entry> &entries,
                    const QByteArray &manifest = R"({"name": "Test", "start": "main.pseq"})",
                    const QString &name = QString())
    {
        QVector<PackageWriter::Entry> all{{"manifest.json", manifest}};
        all += entries;
        const QString path =
            dir.filePath((name.isEmpty() ? QStringLiteral("program%1") : name).arg(++m_count) +
                         QStringLiteral(".kel"));
        PackageWriter::write(path, all);
        return path;
    }
    int packages() const { return m_count; }

    // The object name of the page shown.
    QString current() const
    {
        QWidget *page = viewer->currentPage();
        return page ? page->objectName() : QString();
    }
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &call : *errors)
            texts << call.first().toString();
        return texts;
    }
    QStringList sidebar() const
    {
        QStringList names;
        for (int row = 0; row < viewer->items()->rowCount(); ++row)
            names << viewer->items()->item(row)->text();
        return names;
    }

private:
    int m_count = 0;
};
