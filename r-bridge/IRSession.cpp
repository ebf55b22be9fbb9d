#include "IRSession.h"

#include "RProtocol.h"

IRSession::IRSession(QObject *parent)
    : QObject(parent)
{
    // Statement ends may cross threads and event loops in queued signals.
    qRegisterMetaType<IRSession::StatementEnd>();
}

void IRSession::setOutputFolder(const QString &folder)
{
    m_outputFolder = folder;
    if (m_outputFolder.endsWith(QLatin1Char('/')) || m_outputFolder.endsWith(QLatin1Char('\\')))
        m_outputFolder.chop(1);
}

qint64 IRSession::initProgram(const QString &workingDirectory, const QString &programFolder)
{
    m_workingDirectory = workingDirectory;
    // A working directory that cannot be entered (an output folder since
    // deleted) is reported, and the workspace is still cleared and the
    // program folder still given: R drops the rest of a line after an error.
    return execute(
        QStringLiteral(
            "try(setwd(%1));rm(list = ls());a<-gc();rm(a);"
            "assign(\"orvo.programPath\", %2, envir = as.environment(\"package:orvo\"));")
            .arg(RProtocol::rStringLiteral(workingDirectory),
                 RProtocol::rStringLiteral(programFolder)),
        QStringLiteral("[Internal Script]"));
}

QString IRSession::variableCommand(const QString &name, const QString &expression)
{
    return RProtocol::variableCommand(name, expression);
}

bool IRSession::variableIsTrue(const QString &name) const
{
    return variable(name).toLower() == QLatin1String("true");
}
