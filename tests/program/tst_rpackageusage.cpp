/*
 * Tests how RPackageUsage finds package names in R source text and builds R commands from them.
 * Rows of packages_data() pair code with the exact list expected from packages(), so an extra name
 * fails as surely as a missing one.
 */
#include "RPackageUsage.h"
#include "TestSupport.h"

class TestRPackageUsage : public QObject
{
    Q_OBJECT

private slots:
    void packages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("packages");
        // The result is sorted, not in source order: ggplot2 is loaded first but listed second.
        QTest::newRow("library and require")
            << "library(ggplot2)\nrequire('data.table'); require(\"zoo\", quietly = TRUE)"
            << QStringList{"data.table", "ggplot2", "zoo"};
        QTest::newRow("inside another call")
            << "suppressPackageStartupMessages(library(dplyr, warn.conflicts = FALSE))"
            << QStringList{"dplyr"};
        // "pos" is named, so survival is the first unnamed argument and thus the package.
        QTest::newRow("named package argument")
            << "library(package = 'lme4')\nlibrary(pos = 2, survival)"
            << QStringList{"lme4", "survival"};
        QTest::newRow("namespaces by name")
            << "if (requireNamespace('sf', quietly = TRUE)) loadNamespace(\"Matrix\")"
            << QStringList{"Matrix", "sf"};
        // Sorting puts capitals first: MASS comes before foo.
        QTest::newRow("double and triple colons")
            << "x <- readxl::read_excel(f); y <- foo:::bar; `MASS`::rlm(z)"
            << QStringList{"MASS", "foo", "readxl"};
        // requireNamespace() evaluates its argument, so a bare name there is a variable; library()
        // does so only with character.only.
        QTest::newRow("names held in variables")
            << "requireNamespace(pkg)\nlibrary(pkg, character.only = TRUE)\nfor (p in ps) "
               "require(p, character.only = T)"
            << QStringList{};
        // A raw string ends only at its matching bracket, dashes and quote. Finding "after" shows
        // that scanning resumes correctly.
        QTest::newRow("comments and strings")
            << "# library(commented)\ns <- 'library(instring)'; t <- \"a::b # c\"\n"
               "u <- r\"(library(raw))\"; v <- R\"-[x::y]-\"; library(after) # library(no)"
            << QStringList{"after"};
        QTest::newRow("packages every R has")
            << "library(stats); utils::head(x); base::c(1); library(tools)" << QStringList{};
        QTest::newRow("members and methods")
            << "obj$library(x); a@require(y); env$requireNamespace('z')" << QStringList{};
        // A package name has letters, digits and dots and starts with a letter, which rules out
        // "2x" and x_y.
        QTest::newRow("not package names")
            << "library(); library(\"bad name\"); library('2x'); `my pkg`::f(); library(x_y)"
            << QStringList{};
        // The open string swallows the rest without losing "yes", found earlier.
        QTest::newRow("escaped quotes and unterminated string")
            << "s <- \"say \\\"library(no)\\\"\"; library(yes); t <- 'open" << QStringList{"yes"};
    }
    void packages()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, packages);
        QCOMPARE(RPackageUsage::packages(code), packages);
    }

    void commandsForR()
    {
        QCOMPARE(RPackageUsage::installCommand({"a"}), QStringLiteral("install.packages(\"a\")"));
        QCOMPARE(RPackageUsage::installCommand({"a", "b.c"}),
                 QStringLiteral("install.packages(c(\"a\", \"b.c\"))"));
        // Only package names reach R's code.
        QVERIFY(!RPackageUsage::missingExpression({"x\"); system(\"y"}).contains("\"y"));
        // The bad name is dropped, and the one left is written without c().
        QVERIFY(RPackageUsage::missingExpression({"ok", "bad name"}).contains("p <- \"ok\";"));
    }
};

ORVO_TEST_MAIN(TestRPackageUsage)
#include "tst_rpackageusage.moc"
