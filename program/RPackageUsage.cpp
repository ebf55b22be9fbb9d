/*
 * Finds which add-on packages a piece of R code needs, and builds R expressions about such
 * packages. packages() turns the code into a flat list of tokens, without comments and with quoted
 * text marked as strings, then looks at each name and the token after it: "::" makes the name
 * itself a package, while "(" after one of four function names leads to calledPackage(), which
 * splits the call into arguments. isPackageName() filters these results and the names pasted into
 * missingExpression(). No state is kept between calls.
 */
#include "RPackageUsage.h"

#include <QRegularExpression>
#include <QSet>

namespace {
struct Token
{
    // Name also covers text in backticks. Symbol is a run of up to three colons or any other
    // single character, digits outside names included.
    enum Kind { Name, String, Symbol } kind;
    QString text;
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('.');
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_');
}

// The end of a raw string r"(...)" starting at `start` (the r), or -1 when
// the text there is no raw string.
int rawStringEnd(const QString &code, int start, QString *content)
{
    int i = start + 1;
    if (i >= code.size() || (code[i] != QLatin1Char('"') && code[i] != QLatin1Char('\'')))
        return -1;
    const QChar quote = code[i++];
    // The dashes belong to the delimiter: r"--(a)b)--" ends only at )--" and so holds a)b.
    int dashes = 0;
    while (i < code.size() && code[i] == QLatin1Char('-')) {
        ++dashes;
        ++i;
    }
    if (i >= code.size())
        return -1;
    static const QString open = QStringLiteral("([{");
    static const QString close = QStringLiteral(")]}");
    const int bracket = open.indexOf(code[i]);
    if (bracket < 0)
        return -1;
    const QString terminator = close[bracket] + QString(dashes, QLatin1Char('-')) + quote;
    const int end = code.indexOf(terminator, i + 1);
    // An unclosed raw string takes the rest of the code, and *content is left as the caller set
    // it.
    if (end < 0)
        return code.size();
    *content = code.mid(i + 1, end - i - 1);
    return end + terminator.size();
}

// A string or comment is consumed whole, so a # inside a string starts no comment and library(
// inside one is no call. Each branch moves i past what it took.
QVector<Token> tokenize(const QString &code)
{
    QVector<Token> tokens;
    int i = 0;
    const int n = code.size();
    while (i < n) {
        const QChar c = code[i];
        if (c == QLatin1Char('#')) {
            while (i < n && code[i] != QLatin1Char('\n'))
                ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString text;
            int j = i + 1;
            while (j < n && code[j] != c) {
                // The backslash is dropped and the character after it kept, so an escaped quote
                // does not end the string.
                if (code[j] == QLatin1Char('\\') && j + 1 < n)
                    ++j;
                text += code[j++];
            }
            tokens.append({Token::String, text});
            i = j + 1;
        } else if (c == QLatin1Char('`')) {
            const int end = code.indexOf(QLatin1Char('`'), i + 1);
            const int stop = end < 0 ? n : end;
            tokens.append({Token::Name, code.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (isNameStart(c) &&
                   !(c == QLatin1Char('.') && i + 1 < n && code[i + 1].isDigit())) {
            QString content;
            // Only r or R can open a raw string: r"(a)" gives the string a, while r("a") stays the
            // name r followed by a bracket.
            const int rawEnd = c == QLatin1Char('r') || c == QLatin1Char('R')
                                   ? rawStringEnd(code, i, &content)
                                   : -1;
            if (rawEnd >= 0) {
                tokens.append({Token::String, content});
                i = rawEnd;
                continue;
            }
            int j = i + 1;
            while (j < n && isNamePart(code[j]))
                ++j;
            tokens.append({Token::Name, code.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char(':')) {
            // Colons are gathered into one token, at most three, so packages() can tell a:b, a::b
            // and a:::b apart by a single comparison.
            int j = i;
            while (j < n && j < i + 3 && code[j] == QLatin1Char(':'))
                ++j;
            tokens.append({Token::Symbol, code.mid(i, j - i)});
            i = j;
        } else {
            tokens.append({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// The arguments of the call whose "(" is at `open`, each as its tokens.
QVector<QVector<Token>> callArguments(const QVector<Token> &tokens, int open)
{
    // Starts with one empty argument, so library() yields one argument without tokens rather than
    // none.
    QVector<QVector<Token>> arguments(1);
    int depth = 0;
    for (int i = open; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.kind == Token::Symbol) {
            const QString &s = token.text;
            if (s == QLatin1String("(") || s == QLatin1String("[") || s == QLatin1String("{")) {
                // The call's own opening bracket is dropped; nested ones stay in their argument
                // and shield their commas. In (x[1, 2], y) the depth is 2 at the first comma and 1
                // at the second, which gives two arguments.
                if (depth++ == 0)
                    continue;
            } else if (s == QLatin1String(")") || s == QLatin1String("]") ||
                       s == QLatin1String("}")) {
                if (--depth == 0)
                    break;
            } else if (s == QLatin1String(",") && depth == 1) {
                arguments.append(QVector<Token>());
                continue;
            }
        }
        arguments.last().append(token);
    }
    return arguments;
}

bool isNamed(const QVector<Token> &argument, const char *name)
{
    return argument.size() >= 2 && argument[0].kind == Token::Name &&
           argument[0].text == QLatin1String(name) && argument[1].text == QLatin1String("=");
}

// The package a library(), require() or xNamespace() call names, or "".
QString calledPackage(const QVector<Token> &tokens, int open, bool nameAllowed)
{
    // nameAllowed says whether a bare name stands for itself, as in library(dplyr). With
    // character.only = TRUE the name is a variable, so it is switched off below.
    const QVector<QVector<Token>> arguments = callArguments(tokens, open);
    QVector<Token> package;
    // A "package =" argument wins wherever it stands; otherwise the first argument without a name
    // counts, so library(quietly = TRUE, dplyr) gives dplyr.
    for (const QVector<Token> &argument : arguments) {
        if (isNamed(argument, "character.only")) {
            if (argument.size() == 3 && argument[2].kind == Token::Name &&
                (argument[2].text == QLatin1String("TRUE") ||
                 argument[2].text == QLatin1String("T")))
                nameAllowed = false;
        } else if (isNamed(argument, "package")) {
            package = argument.mid(2);
        } else if (package.isEmpty() &&
                   !(argument.size() >= 2 && argument[1].text == QLatin1String("="))) {
            package = argument;
        }
    }
    // An expression such as paste0("a", b) has several tokens and names nothing that can be read
    // from the code.
    if (package.size() != 1)
        return QString();
    if (package[0].kind == Token::String || (nameAllowed && package[0].kind == Token::Name))
        return package[0].text;
    return QString();
}
} // namespace

QStringList RPackageUsage::packages(const QString &code)
{
    static const QSet<QString> shipped{"base",   "compiler", "datasets", "grDevices", "graphics",
                                       "grid",   "methods",  "parallel", "splines",   "stats",
                                       "stats4", "tcltk",    "tools",    "utils"};
    const QVector<Token> tokens = tokenize(code);
    QSet<QString> found;
    for (int i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.kind != Token::Name || i + 1 >= tokens.size())
            continue;
        const Token &after = tokens[i + 1];
        // Such a name belongs to what stands before it, so x$library(y) is not taken for a
        // library() call.
        const bool member =
            i > 0 && tokens[i - 1].kind == Token::Symbol &&
            (tokens[i - 1].text == QLatin1String("$") || tokens[i - 1].text == QLatin1String("@") ||
             tokens[i - 1].text.startsWith(QLatin1String("::")));
        if (after.kind == Token::Symbol &&
            (after.text == QLatin1String("::") || after.text == QLatin1String(":::"))) {
            found.insert(token.text);
        } else if (!member && after.text == QLatin1String("(")) {
            // library() and require() take a bare name as the package. The two namespace functions
            // evaluate their argument, so there only a string counts.
            const bool attach =
                token.text == QLatin1String("library") || token.text == QLatin1String("require");
            const bool load = token.text == QLatin1String("requireNamespace") ||
                              token.text == QLatin1String("loadNamespace");
            if (attach || load)
                found.insert(calledPackage(tokens, i + 1, attach));
        }
    }
    QStringList result;
    // calledPackage() gives "" for a call it cannot read, and isPackageName() drops that here. The
    // set has no fixed order, hence the sort.
    for (const QString &name : found) {
        if (isPackageName(name) && !shipped.contains(name))
            result.append(name);
    }
    result.sort();
    return result;
}

bool RPackageUsage::isPackageName(const QString &name)
{
    // The first and last characters are matched separately, so a name needs at least two: "R6"
    // passes, "x" and "" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9.]*[A-Za-z0-9]$"));
    return pattern.match(name).hasMatch();
}

namespace {
QString vectorOf(const QStringList &packages)
{
    // One package gives "a", two give c("a", "b") and none gives c().
    QStringList quoted;
    for (const QString &name : packages)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return quoted.size() == 1 ? quoted.first()
                              : QStringLiteral("c(%1)").arg(quoted.join(QStringLiteral(", ")));
}
} // namespace

QString RPackageUsage::missingExpression(const QStringList &packages)
{
    // system.file() only looks for the package's folder; loading each one
    // to see whether it is there would cost seconds.
    QStringList valid;
    // The names end up inside R source, so what cannot be a package name is left out.
    for (const QString &name : packages) {
        if (isPackageName(name))
            valid.append(name);
    }
    // system.file() gives "" for a package that is not there; !nzchar() keeps those, so with
    // everything installed the value is "". local() keeps p out of the user's workspace.
    return QStringLiteral("local({ p <- %1; paste(p[!nzchar(vapply(p, function(x) "
                          "system.file(package = x), \"\"))], collapse = \" \") })")
        .arg(vectorOf(valid));
}

QString RPackageUsage::installCommand(const QStringList &packages)
{
    return QStringLiteral("install.packages(%1)").arg(vectorOf(packages));
}
