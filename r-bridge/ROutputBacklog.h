#pragma once

#include <QString>
#include <QVector>

// R's output that a view has received and not shown yet, kept to the last
// lines the view would keep: endless output costs neither memory nor the
// time to lay out lines that would be pushed out at once.
class ROutputBacklog
{
public:
    // A view keeps this many lines of R's output.
    static constexpr int maximumLines = 20000;
    // The backlog grows this many lines past the bound before its oldest go,
    // so that a long flood is cut now and then rather than at every piece.
    static constexpr int trimmedLines = 1000;

    // What R printed on its output, on its error pipe, or the label of a
    // statement sent to it.
    enum Kind { Output, Error, Command };
    struct Piece
    {
        QString text;
        Kind kind;
    };

    void append(const QString &text, Kind kind);
    bool isEmpty() const { return m_pieces.isEmpty(); }
    // Line feeds received.
    int lines() const { return m_lines; }
    // The pieces to show, in order: the last `maximumLines` lines and the
    // line not ended yet. The backlog is empty afterwards.
    QVector<Piece> take();
    void clear();

private:
    // Forgets the oldest `lines` lines.
    void dropOldest(int lines);

    QVector<Piece> m_pieces;
    int m_lines = 0;
};
