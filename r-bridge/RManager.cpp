#include "RManager.h"

#include "Platform.h"
#include "RLaunch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QTimer>

namespace {
QString temporaryFile(const QString &name)
{
    return Platform::temporaryFolder() + QLatin1Char('/') + name;
}

QString literal(const QString &text)
{
    return RProtocol::rStringLiteral(text);
}
} // namespace

RManager *RManager::getInstance()
{
    static RManager *const instance = new RManager;
    return instance;
}

RManager::RManager(QObject *parent)
    : QObject(parent)
    , m_output(Platform::rCodec())
    , m_errorDecoder(Platform::rCodec()->makeDecoder())
{}

RManager::~RManager()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void RManager::start()
{
    if (m_status != Stopped && m_status != Error)
        return;
    m_status = Starting;
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProcessEnvironment(Platform::rEnvironment());
    connect(m_process, &QProcess::errorOccurred, this, &RManager::processError);
    connect(m_process, &QProcess::stateChanged, this, &RManager::processChanged);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RManager::processOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &RManager::processOutputError);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &RManager::processFinished);
    launch();
}

void RManager::launch()
{
    if (m_rPath.isEmpty()) {
        emit consoleNewLine(
            QStringLiteral("R is not defined - Set the path to R in the options screen..."), true,
            false);
        return;
    }
    if (!m_process)
        return;
    ++m_launches;
    m_output.reset();
    m_errorDecoder.reset(Platform::rCodec()->makeDecoder());
#ifdef Q_OS_WIN
    if (RLaunch::isNetworkSharePath(m_rPath)) {
        QFile batch(Platform::temporaryFolder() + QStringLiteral("\\lanr.bat"));
        if (!batch.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            emit consoleNewLine(QStringLiteral("Could not initialize R on network share..."), true,
                                false);
            return;
        }
        batch.write(QTextCodec::codecForLocale()->fromUnicode(RLaunch::networkShareBatch(m_rPath)));
        batch.close();
        m_process->start(batch.fileName(), QStringList(), QIODevice::ReadWrite);
        return;
    }
#endif
    m_process->start(m_rPath, Platform::rArguments(), QIODevice::ReadWrite);
}

void RManager::stop()
{
    if (m_status == Starting || m_status == Started) {
        execute(QStringLiteral("q()"), QString());
        if (m_process && !m_process->waitForFinished(1000)) {
            m_process->kill();
            // Gone before anything launches again in this process object.
            m_process->waitForFinished(1000);
        }
    }
    QFile::remove(temporaryFile(QStringLiteral("orvo-xlsx.instr")));
}

bool RManager::interrupt()
{
    return m_process && m_status == Started && m_busy &&
           Platform::interrupt(m_process->processId());
}

void RManager::setRPath(const QString &path)
{
    if (path == m_rPath)
        return;
    m_rPath = path;
    if (m_status == Starting || m_status == Started)
        stop();
    if (m_process)
        launch();
}

void RManager::setOutputFolder(const QString &folder)
{
    m_outputFolder = folder;
    if (m_outputFolder.endsWith(QLatin1Char('/')) || m_outputFolder.endsWith(QLatin1Char('\\')))
        m_outputFolder.chop(1);
}

void RManager::initProgram(const QString &workingDirectory, const QString &programFolder)
{
    m_workingDirectory = workingDirectory;
    // A working directory that cannot be entered (an output folder since
    // deleted) is reported, and the workspace is still cleared and the
    // program folder still given: R drops the rest of a line after an error.
    execute(QStringLiteral(
                "try(setwd(%1));rm(list = ls());a<-gc();rm(a);"
                "assign(\"orvo.programPath\", %2, envir = as.environment(\"package:orvo\"));")
                .arg(literal(workingDirectory), literal(programFolder)),
            QStringLiteral("[Internal Script]"));
}

void RManager::execute(const QString &code, const QString &label)
{
    if (m_status != Started)
        return;
    m_busy = true;
    emit serverStatusChanged();
    emit consoleNewLine(label + QLatin1Char('\n'), false, true);
    m_process->write(Platform::rCodec()->fromUnicode(statementFor(code) + QLatin1Char('\n')));
}

QString RManager::statementFor(const QString &code)
{
    const bool oneLine = !code.contains(QLatin1Char('\n')) && !code.contains(QLatin1Char('\r'));
    if (oneLine && Platform::rCodec()->fromUnicode(code).size() <= longestLine)
        return code;
    QTemporaryFile file(temporaryFile(QStringLiteral("orvo-statement-XXXXXX.R")));
    file.setAutoRemove(false);
    if (!file.open()) {
        emit consoleNewLine(QStringLiteral("Could not save a long statement for R."), true, false);
        return code;
    }
    file.write(code.toUtf8());
    file.close();
    return runFileStatement(file.fileName());
}

QString RManager::runFileStatement(const QString &file)
{
    // Runs in the global environment like typed code, printing visible
    // values and stopping at the first error; the file removes itself.
    return QStringLiteral("base::local({.orvo.file <- %1; base::on.exit(base::unlink(.orvo.file)); "
                          "base::source(.orvo.file, local = base::globalenv(), print.eval = TRUE, "
                          "encoding = \"UTF-8\")});")
        .arg(literal(file));
}

QString RManager::variableCommand(const QString &name, const QString &expression)
{
    return RProtocol::variableCommand(name, expression);
}

QString RManager::variable(const QString &name)
{
    return m_variables[name];
}

bool RManager::variableIsTrue(const QString &name)
{
    return variable(name).toLower() == QLatin1String("true");
}

void RManager::processChanged(QProcess::ProcessState state)
{
    switch (state) {
    case QProcess::NotRunning:
        if (m_status != Error)
            m_status = Stopped;
        break;
    case QProcess::Starting:
        m_status = Starting;
        break;
    case QProcess::Running:
        m_status = Started;
        loadPrelude();
        break;
    }
    emit serverStatusChanged();
}

void RManager::loadPrelude()
{
    QFile resource(QStringLiteral(":/resources/init.R"));
    // Each start gets a file of its own: with one fixed name, two ORVOs
    // starting together would source, and delete, each other's copy.
    QTemporaryFile file(temporaryFile(QStringLiteral("init-XXXXXX.R")));
    file.setAutoRemove(false);
    if (!resource.open(QIODevice::ReadOnly) || !file.open() ||
        file.write(Platform::rCodec()->fromUnicode(QString::fromUtf8(resource.readAll()))) < 0) {
        emit consoleNewLine(QStringLiteral("Error: Couldn't initialize ORVO in R!"), true, false);
        return;
    }
    file.close();
    const QString prelude = file.fileName();
    m_answered = false;
    QTimer::singleShot(startupAnswerMs, this, [this, launch = m_launches] {
        if (!m_answered && launch == m_launches && m_status == Started)
            emit consoleNewLine(QStringLiteral("R does not answer. Check that the path to R in the "
                                               "options names the R interpreter: %1\n")
                                    .arg(m_rPath),
                                true, false);
    });
    const QString tool =
        Platform::applicationFolder() + QLatin1Char('/') + Platform::spreadsheetToolName();
    execute(
        QStringLiteral("source(%1);unlink(%1);"
                       "assign(\"xlsx.path\", %2, envir = as.environment(\"package:orvo\"));"
                       "assign(\"xlsx.tempFile\", %3, envir = as.environment(\"package:orvo\"))")
            .arg(literal(prelude), literal(tool),
                 literal(temporaryFile(QStringLiteral("orvo-xlsx.instr")))),
        QString());
}

void RManager::processOutput()
{
    const ROutputDecoder::Result result = m_output.feed(m_process->readAllStandardOutput());
    if (!result.handled)
        return;
    for (const RCommand &command : result.commands) {
        if (command.name == QLatin1String("V") && command.arguments.size() == 2)
            m_variables.insert(command.arguments.at(0).toString(),
                               command.arguments.at(1).toString());
        else
            emit newRCommand(command.name, command.arguments);
    }
    if (result.prompts > 0) {
        m_answered = true;
        m_busy = false;
        emit serverStatusChanged();
    }
    emit consoleNewLine(result.console, false, false);
}

void RManager::processOutputError()
{
    const QString text = m_errorDecoder->toUnicode(m_process->readAllStandardError());
    emit consoleNewLine(text, true, false);
    if (!text.isEmpty())
        emit newError();
}

void RManager::processFinished(int, QProcess::ExitStatus exitStatus)
{
    emit consoleNewLine(exitStatus == QProcess::NormalExit
                            ? QStringLiteral("R normally terminated\n")
                            : QStringLiteral("R crashed\n"),
                        false, false);
}

void RManager::processError(QProcess::ProcessError error)
{
    m_status = Error;
    switch (error) {
    case QProcess::FailedToStart:
        m_errorText = QStringLiteral("Failed to start");
        break;
    case QProcess::Crashed:
        m_errorText = QStringLiteral("Crashed");
        break;
    case QProcess::Timedout:
        m_errorText = QStringLiteral("Timed out");
        break;
    case QProcess::ReadError:
        m_errorText = QStringLiteral("Output Error");
        break;
    case QProcess::WriteError:
        m_errorText = QStringLiteral("Input Error");
        break;
    case QProcess::UnknownError:
        m_errorText = QStringLiteral("Unknow error");
        break;
    }
    emit serverStatusChanged();
}
