#pragma once

#include <QStringList>

// The command line of texify: what ORVO's report step (and a user) may ask.
struct TexifyOptions
{
    bool batch = false;
    bool pdf = false;
    bool clean = false;
    // What one pass of LaTeX may take: so long, and so much written into the
    // source's folder; 0 is no limit.
    int timeoutSeconds = 300;
    int maxOutputMegabytes = 500;
    QStringList includeFolders;
    QString file;
    // Why the command line cannot be used; empty when it can.
    QString error;

    static TexifyOptions parse(const QStringList &arguments);
    static QString usage();
    // The search path for TeX inputs: the -I folders, TeX's own path (the
    // empty element), then `fallback` last, so that an installed package
    // always wins over ORVO's stand-ins.
    QString texInputs(const QString &existing, const QString &fallback, QChar separator) const;
};
