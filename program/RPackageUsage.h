#pragma once

#include <QString>
#include <QStringList>

// The R packages a piece of R code uses: the names in library(), require(),
// requireNamespace() and loadNamespace() calls and before "::" and ":::".
// The code is tokenised, so comments, strings and names such as
// "x$library" do not count, and a library() call whose argument is a
// variable (character.only = TRUE) names nothing it can know.
class RPackageUsage
{
public:
    // Sorted, without repeats and without the packages every R has.
    static QStringList packages(const QString &code);
    // Whether `name` is a package name R accepts; only those are passed on.
    static bool isPackageName(const QString &name);
    // R code whose value is the names of those of `packages` that are not
    // installed, separated by spaces.
    static QString missingExpression(const QStringList &packages);
    // The line a user runs in R to install `packages`.
    static QString installCommand(const QStringList &packages);
};
