#pragma once

#include "IGuiWidget.h"
#include "RunnerFixture.h"
#include "SequenceGui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Programs of one form step "f" (file "f.pgui") followed by the end page,
// shown by a runner with the form views installed.
namespace FormFiles {
// One widget of a form file.
inline QJsonObject widget(const QString &id, const QString &type, const QVariantMap &data = {})
{
    return {{"id", id}, {"type", type}, {"data", QJsonObject::fromVariantMap(data)}};
}
inline QByteArray form(const QJsonArray &widgets)
{
    return QJsonDocument(QJsonObject{{"widgets", widgets}}).toJson(QJsonDocument::Compact);
}
// start -> form "f" -> `after` (the end page unless given).
inline QByteArray sequence(const QStringList &after = {})
{
    QStringList steps{
        StepFiles::step("s", "start", "f"),
        StepFiles::step("f", "gui", after.isEmpty() ? "e" : "x", R"({"file": "f.pgui"})")};
    steps += after;
    steps << StepFiles::step("e", "end");
    return StepFiles::steps("s", steps);
}
} // namespace FormFiles

class FormFixture : public RunnerFixture
{
public:
    void setUp(IRSession *r)
    {
        RunnerFixture::setUp(r);
        SequenceGui::install(*runner);
    }
    // Opens a program whose form file holds `formFile`.
    void open(const QByteArray &formFile, const QStringList &after = {},
              const QVector<PackageWriter::Entry> &more = {})
    {
        QVector<PackageWriter::Entry> entries{{"main.pseq", FormFiles::sequence(after)},
                                              {"f.pgui", formFile}};
        entries += more;
        runner->open(package(entries));
    }
    SequenceGui *form() const { return viewer->findChild<SequenceGui *>(); }
    QStringList ids() const
    {
        QStringList ids;
        for (const IGuiWidget *widget : form()->widgets())
            ids << widget->definition()->id;
        return ids;
    }
};
