#pragma once

#include "ROutputBacklog.h"

#include <QPlainTextEdit>

class QTimer;

// A read-only view of R's output, shown as R printed it, never as markup:
// errors in red and statement labels in blue (their first line), each kind
// of text on lines of its own. It keeps the last ROutputBacklog::maximumLines
// lines. R may print far more often than a screen shows: what arrives within
// a frame goes in, and the lines it pushes out go, in one edit.
class ROutputView : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int frameMilliseconds = 16;
    // Flooded (more lines a frame than a window shows), the view shows the
    // flood a few times a second.
    static constexpr int floodMilliseconds = 500;
    static constexpr int floodLines = 200;

    explicit ROutputView(QWidget *parent = nullptr);

    // An empty text, or a lone line feed, is dropped while the view is empty:
    // it never starts with an empty line.
    void addText(const QString &text, ROutputBacklog::Kind kind);
    // Nothing shown and nothing waiting to be.
    bool isEmpty() const;
    // Forgets what is shown and what waits.
    void clearText();
    // Shows at once what waits.
    void flush();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ROutputBacklog m_backlog;
    ROutputBacklog::Kind m_lastKind = ROutputBacklog::Output;
    bool m_flooded = false;
    QTimer *m_frame;
};
