#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// How pandoc turns a report's final LaTeX text into a Word document or one
// self-contained HTML page: what it reads, how it is called, and what its
// log says it left out.
class PandocConversion
{
public:
    // The text pandoc reads for `latex`: paths LaTeX takes as they are
    // (\detokenize{...}) as plain paths, images in `folders` by their paths
    // there (a file names its images, and temporary folders differ from run
    // to run), and \today as `today` written as babel's language `language`
    // ("french", "british", "english") writes it.
    static QString input(const QString &latex, const QStringList &folders, const QDate &today,
                         const QString &language);
    // The day LaTeX takes for \today: the one of SOURCE_DATE_EPOCH when it is
    // set, as in a run that must give the same files again.
    static QDate today();
    // pandoc's arguments to make `output` in `format` ("docx" or "html") from
    // its standard input; images are found in `resourceFolders`. Pandoc 2.19
    // and later embed resources with --embed-resources, older ones with
    // --self-contained.
    static QStringList arguments(const QString &format, const QString &output, bool toc,
                                 const QStringList &resourceFolders, bool embedResources);
    // Whether the pandoc that printed `versionOutput` for --version has
    // --embed-resources.
    static bool knowsEmbedResources(const QString &versionOutput);
    // What pandoc's --verbose log says it left out before \begin{document}
    // of `input`: commands of the preamble that Word and HTML have no use
    // for, or that pandoc does not know. Link colours are no loss.
    static QStringList skippedPreambleCommands(const QString &log, const QString &input);
    // pandoc's warnings, one line each, without the "[WARNING] " mark.
    static QStringList warnings(const QString &log);
    // The name a user knows the format by: "Word" or "HTML".
    static QString displayName(const QString &format);

private:
    static QString numberEquations(const QString &text);
};
