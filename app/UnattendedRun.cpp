#include "UnattendedRun.h"

#include "IGuiWidget.h"
#include "Manifest.h"
#include "PathDetection.h"
#include "ProgramFolders.h"
#include "ProgramManager.h"
#include "ProgramPackage.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "SequenceEnd.h"
#include "SequenceGui.h"
#include "SequenceReport.h"
#include "SequenceScript.h"
#include "SettingsValue.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>

namespace {
void say(const QString &text)
{
    QTextStream err(stderr);
    err << text << "\n";
    err.flush();
}
} // namespace

UnattendedRun::UnattendedRun(const CommandLine &line, QObject *parent)
    : QObject(parent)
    , m_line(line)
    , m_r(RManager::getInstance())
    , m_runner(ProgramManager::getInstance())
    , m_viewer(new ProgramViewer)
    , m_tick(new QTimer(this))
{
    m_viewer->resize(900, 700);
    // Widgets count as visible only on a shown page: the run shows its pages
    // on the offscreen platform.
    m_viewer->show();
    m_runner->setViewHost(m_viewer);
    ProgramViewer::installViews(*m_runner);
    SequenceScript::install(*m_runner);
    SequenceGui::install(*m_runner);
    SequenceReport::install(*m_runner);

    connect(m_runner, &ProgramManager::programFailed, this,
            [this](const QString &text, const QString &details) {
                finish(Refused, details.isEmpty() ? text : text + QLatin1Char('\n') + details);
            });
    connect(m_runner, &ProgramManager::packagesMissing, this,
            [this](const QStringList &packages, const QString &installCommand) {
                const QString text =
                    QStringLiteral(
                        "R lacks packages the program uses: %1. Install them in R with: %2")
                        .arg(packages.join(QStringLiteral(", ")), installCommand);
                if (!m_line.keepGoing) {
                    finish(PackagesMissing, text);
                    return;
                }
                say(text + QStringLiteral("; going on (--keep-going)."));
                m_runner->startAnyway();
            });
    connect(m_runner, &ProgramManager::errorReported, this,
            [](const QString &text) { say(QStringLiteral("R: ") + text); });
    connect(m_runner, &ProgramManager::noticeReported, this,
            [](const QString &text) { say(text); });
    connect(m_r, &IRSession::consoleNewLine, this, [this](const QString &text, bool error, bool) {
        m_transcript += text;
        if (m_rVersion.isEmpty() && text.contains(QLatin1String("R version ")))
            m_rVersion = text.mid(text.indexOf(QLatin1String("R version ")))
                             .section(QLatin1Char('\n'), 0, 0);
        if (error)
            say(text.trimmed());
    });
    connect(m_tick, &QTimer::timeout, this, &UnattendedRun::check);
}

UnattendedRun::~UnattendedRun()
{
    m_runner->close();
    m_runner->setViewHost(nullptr);
    m_r->stop();
    delete m_viewer;
}

int UnattendedRun::exec()
{
    QFile answers(m_line.answers);
    QJsonParseError problem{};
    if (!answers.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("Cannot read the answers %1").arg(m_line.answers));
        return Usage;
    }
    const QJsonDocument document = QJsonDocument::fromJson(answers.readAll(), &problem);
    if (!document.isObject()) {
        say(QStringLiteral("The answers %1 are not a JSON object: %2")
                .arg(m_line.answers, problem.errorString()));
        return AnswerError;
    }
    m_answers = document.object();

    QSettings settings;
    QString rPath = SettingsValue::text(settings.value(QStringLiteral("rpath")));
    if (rPath.isEmpty())
        rPath = PathDetection::detectRPath();
    m_r->setRPath(rPath);
    QString output = m_line.output.isEmpty()
                         ? SettingsValue::text(settings.value(QStringLiteral("outputfolder")))
                         : m_line.output;
    if (output.isEmpty())
        output = QDir::homePath() + QStringLiteral("/ORVOOutput");
    QDir().mkpath(output);
    m_r->setOutputFolder(QFileInfo(output).absoluteFilePath());
    if (SettingsValue::text(settings.value(QStringLiteral("latexpath"))).isEmpty())
        settings.setValue(QStringLiteral("latexpath"), PathDetection::detectTexifyPath());

    // The same program and answers make the same PDFs: LaTeX dates them,
    // and names them, by the program's last change.
    const Manifest manifest = readPackageManifest(m_line.package);
    if (!qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH")) {
        const QDateTime changed = manifest.lastChange();
        qputenv("SOURCE_DATE_EPOCH",
                QByteArray::number(changed.isValid() ? changed.toSecsSinceEpoch() : 0));
        qputenv("FORCE_SOURCE_DATE", "1");
    }

    m_started = QDateTime::currentDateTimeUtc();
    say(QStringLiteral("Starting R: %1").arg(rPath));
    m_r->start();
    m_runner->open(m_line.package);
    if (m_status < 0) {
        m_tick->start(20);
        QEventLoop loop;
        connect(this, &QObject::objectNameChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_sessionInfo = sessionInfo();
    writeRecord(m_status);
    return m_status;
}

namespace {
QString sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

void UnattendedRun::writeRecord(int status) const
{
    const QString folder = ProgramFolders::programOutputFolder(m_r->outputFolder(), m_line.package);
    if (!QDir().mkpath(folder))
        return;
    const Manifest manifest = readPackageManifest(m_line.package);
    const QList<HistoryEntry> history = manifest.history();
    QJsonArray outputs;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext())
        names << QDir(folder).relativeFilePath(files.next());
    names.sort();
    for (const QString &name : qAsConst(names)) {
        if (name != QLatin1String("run.json") && name != QLatin1String("run.log"))
            outputs.append(QJsonObject{{"file", name}, {"sha256", sha256(folder + '/' + name)}});
    }
    const QJsonObject record{
        {"program", QJsonObject{{"name", manifest.name()},
                                {"version", history.isEmpty() ? QString() : history.last().version},
                                {"file", QFileInfo(m_line.package).absoluteFilePath()},
                                {"sha256", sha256(m_line.package)}}},
        {"answers", m_answers},
        {"r", m_rVersion},
        {"sessionInfo", m_sessionInfo},
        {"started", m_started.toString(Qt::ISODate)},
        {"ended", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"exitStatus", status},
        {"outputs", outputs}};
    QFile json(folder + QStringLiteral("/run.json"));
    if (json.open(QIODevice::WriteOnly | QIODevice::Truncate))
        json.write(QJsonDocument(record).toJson());
    QFile log(folder + QStringLiteral("/run.log"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(m_transcript.toUtf8());
}

QString UnattendedRun::sessionInfo()
{
    if (!m_r->isReady())
        return QString();
    const QString name = QStringLiteral("orvo_session");
    m_r->forgetVariable(name);
    const qint64 id = m_r->execute(
        IRSession::variableCommand(
            name, QStringLiteral("paste(capture.output(sessionInfo()), collapse = '\\n')")),
        QStringLiteral("[Internal script]"));
    bool ended = id == 0;
    QEventLoop loop;
    connect(m_r, &IRSession::statementFinished, &loop, [&](qint64 finished) {
        if (finished == id) {
            ended = true;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!ended)
        loop.exec();
    return m_r->hasVariable(name) ? m_r->variable(name) : QString();
}

void UnattendedRun::finish(int status, const QString &message)
{
    if (m_status >= 0)
        return;
    m_status = status;
    if (!message.isEmpty())
        say(message);
    m_tick->stop();
    setObjectName(QStringLiteral("finished")); // ends exec()
}

void UnattendedRun::check()
{
    if (m_r->status() == IRSession::Started)
        m_rStarted = true;
    if (m_r->status() == IRSession::Error || (m_rStarted && m_r->status() == IRSession::Stopped)) {
        finish(RStopped, QStringLiteral("R stopped: %1").arg(m_r->errorText()));
        return;
    }
    // A script that failed, or that R left unfinished.
    for (SequenceScript *script : m_viewer->findChildren<SequenceScript *>()) {
        if (m_reported.contains(script) || script->state() != SequenceScript::Idle)
            continue;
        if (script->runAgainButton()->isVisibleTo(script)) {
            finish(RStopped,
                   QStringLiteral("The script did not finish: %1").arg(script->status()->text()));
            return;
        }
        if (script->failureText()->isVisibleTo(script)) {
            m_reported.insert(script);
            if (!m_line.keepGoing) {
                finish(ScriptFailed, QStringLiteral("R reported an error in a script."));
                return;
            }
            say(QStringLiteral("R reported an error in a script; going on (--keep-going)."));
        }
    }
    QWidget *page = m_viewer->currentPage();
    if (page != m_page) {
        m_page = page;
        const QModelIndexList selected = m_viewer->list()->selectionModel()->selectedIndexes();
        if (!selected.isEmpty() && page && page->objectName() != QLatin1String("sequenceWait"))
            say(QStringLiteral("Step: %1").arg(selected.first().data().toString()));
    }
    if (qobject_cast<SequenceEnd *>(page)) {
        finish(Done, QStringLiteral("The program reached its end."));
        return;
    }
    if (auto *report = qobject_cast<SequenceReport *>(page)) {
        if (!report->continueButton()->isVisible() || !report->continueButton()->isEnabled())
            return;
        if (report->statusText() != QLatin1String("Report finished!")) {
            finish(ReportFailed, report->statusText() + QLatin1Char('\n') +
                                     report->details()->toPlainText().right(3000));
            return;
        }
        say(QStringLiteral("Report: %1").arg(report->reportFile()));
        report->continueButton()->click();
        return;
    }
    auto *form = qobject_cast<SequenceGui *>(page);
    if (!form || form->state() != SequenceGui::Ready)
        return;
    if (form == m_submitted) {
        // Back to the user after a Submit: a condition did not hold.
        for (IGuiWidget *widget : form->widgets()) {
            if (widget->message() && widget->message()->isVisibleTo(widget))
                return finish(InputRefused, QStringLiteral("Form %1, widget %2: %3")
                                                .arg(form->file(), widget->definition()->id,
                                                     widget->message()->text()));
        }
        return finish(InputRefused, QStringLiteral("Form %1 refused its input.").arg(form->file()));
    }
    fillAndSubmit(form);
}

QVariant UnattendedRun::argument(const QJsonValue &value, bool *ok)
{
    *ok = true;
    switch (value.type()) {
    case QJsonValue::String: {
        // ISO dates become the form's day/month/year.
        const QDate iso = QDate::fromString(value.toString(), Qt::ISODate);
        return iso.isValid() && value.toString().size() == 10
                   ? iso.toString(QStringLiteral("dd/MM/yyyy"))
                   : value.toString();
    }
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString() && !item.isDouble()) {
                *ok = false;
                return {};
            }
            items << (item.isString() ? item.toString()
                                      : QString::number(item.toDouble(), 'g', 15));
        }
        return items;
    }
    default:
        *ok = false;
        return {};
    }
}

void UnattendedRun::fillAndSubmit(SequenceGui *form)
{
    const QString file = form->file();
    const int visit = m_visits.value(file);
    m_visits[file] = visit + 1;
    const QJsonValue entry = m_answers.value(file);
    const QJsonObject values = entry.isArray() ? entry.toArray().at(visit).toObject()
                                               : (visit == 0 ? entry.toObject() : QJsonObject());
    if (!m_answers.contains(file) || (entry.isArray() && visit >= entry.toArray().size()) ||
        (!entry.isArray() && visit > 0)) {
        finish(AnswerError,
               QStringLiteral("No answers for form %1 (visit %2).").arg(file).arg(visit + 1));
        return;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        IGuiWidget *widget = form->widget(it.key());
        if (!widget) {
            finish(AnswerError, QStringLiteral("Form %1 has no widget %2.").arg(file, it.key()));
            return;
        }
        bool ok = false;
        const QVariant value = argument(it.value(), &ok);
        if (!ok || !widget->runCommand(QStringLiteral("gui.setValue"), {value})) {
            finish(
                AnswerError,
                QStringLiteral("Form %1, widget %2: the answer does not fit.").arg(file, it.key()));
            return;
        }
    }
    say(QStringLiteral("Form %1: submitted").arg(file));
    m_submitted = form;
    form->submitButton()->click();
    // Validation refuses at once, before anything goes to R.
    if (form->state() == SequenceGui::Ready && form->errorLabel()->isVisibleTo(form))
        check();
}
