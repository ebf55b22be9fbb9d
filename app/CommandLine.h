#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What orvo was asked to do on its command line.
struct CommandLine
{
    enum Mode { Window, Run, Summary, Help, Version, Error };

    Mode mode = Window;
    QString package;
    QString answers;
    QString output;
    // A window run writes the values submitted in its forms here.
    QString record;
    // A program folder run as it stands, for its author: checked, reloaded
    // when its files change.
    QString devFolder;
    bool keepGoing = false;
    // The files every report step writes, in place of its own "formats".
    std::optional<QStringList> formats;
    // What --summary reads, and whether it writes JSON rather than CSV.
    QStringList folders;
    bool json = false;
    QString error;

    // The arguments after the program name.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
};
