/*
 * Walks a JSON text once, by recursive descent, and notes the line of each member and element
 * under its path. value() looks at the first character and hands objects and arrays to items(),
 * which calls back for each entry; the entry records its line and calls value() again with the
 * longer path. All steps share one position and one line counter, and a false result ends the
 * whole walk while the lines already stored remain.
 */
#include "JsonLines.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {
// One pass over the text, recording the line of every value it enters.
class Scanner
{
public:
    Scanner(const QByteArray &bytes, QHash<QString, int> &lines)
        : m_bytes(bytes)
        , m_lines(lines)
    {}

    bool value(const QString &path)
    {
        skipSpace();
        switch (peek()) {
        case '{':
            return object(path);
        case '[':
            return array(path);
        case '"':
            return string(nullptr);
        case '\0':
            return false;
        // The delimiter itself is left unread, because items() needs it to tell whether another
        // entry follows.
        default:
            // A number or a literal runs to the next delimiter.
            while (m_pos < m_bytes.size() && !isDelimiter(m_bytes.at(m_pos)))
                ++m_pos;
            return true;
        }
    }

private:
    static bool isDelimiter(char c)
    {
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    char peek() const { return m_pos < m_bytes.size() ? m_bytes.at(m_pos) : '\0'; }

    // The only place where lines are counted. That is enough for valid JSON, where a raw line
    // break can stand only between tokens and not inside a string.
    void skipSpace()
    {
        for (; m_pos < m_bytes.size(); ++m_pos) {
            const char c = m_bytes.at(m_pos);
            if (c == '\n')
                ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
        }
    }

    // Skips a string; its text into `text` when asked for.
    bool string(QString *text)
    {
        const int begin = m_pos++;
        bool escaped = false;
        for (; m_pos < m_bytes.size() && m_bytes.at(m_pos) != '"'; ++m_pos) {
            // The character after a backslash is skipped unseen, so the quote in "a\"b" does not
            // end the string.
            if (m_bytes.at(m_pos) == '\\') {
                escaped = true;
                ++m_pos;
            }
        }
        if (m_pos >= m_bytes.size())
            return false;
        ++m_pos;
        if (!text)
            return true;
        const QByteArray token = m_bytes.mid(begin, m_pos - begin);
        *text = escaped ? QJsonDocument::fromJson('[' + token + ']').array().at(0).toString()
                        : QString::fromUtf8(token.mid(1, token.size() - 2));
        return true;
    }

    // The members or elements of an object or an array up to `close`, each
    // read by `item`, given its index.
    bool items(char close, const std::function<bool(int)> &item)
    {
        ++m_pos;
        skipSpace();
        // An empty object or array has to be caught here, since the loop expects at least one
        // entry.
        if (peek() == close) {
            ++m_pos;
            return true;
        }
        for (int index = 0;; ++index) {
            skipSpace();
            if (!item(index))
                return false;
            skipSpace();
            const char next = peek();
            ++m_pos;
            if (next == close)
                return true;
            if (next != ',')
                return false;
        }
    }

    bool object(const QString &path)
    {
        return items('}', [&](int) {
            const int line = m_line;
            QString name;
            if (peek() != '"' || !string(&name))
                return false;
            skipSpace();
            if (peek() != ':')
                return false;
            ++m_pos;
            const QString member = path.isEmpty() ? name : path + QLatin1Char('/') + name;
            // A name repeated in the same object replaces the earlier entry, so the last line
            // counts.
            m_lines.insert(member, line);
            return value(member);
        });
    }

    bool array(const QString &path)
    {
        return items(']', [&](int index) {
            const QString element =
                (path.isEmpty() ? QString() : path + QLatin1Char('/')) + QString::number(index);
            m_lines.insert(element, m_line);
            return value(element);
        });
    }

    const QByteArray &m_bytes;
    QHash<QString, int> &m_lines;
    int m_pos = 0;
    int m_line = 1;
};
} // namespace

JsonLines::JsonLines(const QByteArray &bytes)
{
    Scanner(bytes, m_lines).value(QString());
}
