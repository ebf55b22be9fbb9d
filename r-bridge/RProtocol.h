#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVariantList>

// A decoded protocol message: a command name and its arguments, each a
// QString or a QStringList.
struct RCommand
{
    QString name;
    QVariantList arguments;
};

// The wire protocol between R and ORVO. R prints messages
// "•%<name>:<token><§><arguments>¤" on its standard output, arguments
// separated by "<§>" and the first being the R session's token (see
// RStatementTracker), every prompt begins with the marker "•%¤" and every continuation
// prompt (R waits for the rest of an unfinished statement) with "•%+\1¤".
class RProtocol
{
public:
    static const QString promptMarker;
    static const QString continuationMarker;
    static const QString argumentSeparator;
    static const QChar messageEnd;
    static const QChar bullet;

    // "[•]%([a-zA-Z.]+)[:]([^¤]+)[¤]"
    static const QRegularExpression &messagePattern();
    // "[•](%[^¤]*)?$": output that ends inside a message.
    static const QRegularExpression &partialMessagePattern();

    // The arguments of one message: split at every separator, each part a
    // vector ("vector:"), a text ("string:") or the part itself.
    static QVariantList decodeArguments(const QString &argumentText);
    // The items of a "vector:" argument (without the prefix).
    static QStringList decodeVector(const QString &text);

    // `text` as an R string literal: between double quotes, each backslash
    // doubled, each double quote escaped, line breaks as escapes.
    static QString rStringLiteral(const QString &text);

    // The statement that makes R report the value of `expression` as the
    // message "•%V:<token><§><name><§><value>¤".
    static QString variableCommand(const QString &name, const QString &expression);

    // Statement accounting. Every statement line begins with a call that
    // reports "•%S:<token><§><id>¤" once R has read the line; after the
    // statement's prompt a second line reports "•%E:<token><§><id><§><n>¤",
    // n being the length of the prompt R prints next. The token is secret to
    // one R process, so no program output can pass for either message.
    static const QString beginCommand;
    static const QString endCommand;
    static QString beginStatement(const QString &token, qint64 id);
    static QString endStatement(const QString &token, qint64 id);
};
