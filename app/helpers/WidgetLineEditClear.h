#pragma once

#include <QLineEdit>

class QToolButton;

// Search box: a magnifier on the left and a clear button on the right that
// shows only while there is text.
class WidgetLineEditClear : public QLineEdit
{
    Q_OBJECT

public:
    explicit WidgetLineEditClear(QWidget *parent = nullptr);

    QToolButton *clearButton() const { return m_clearButton; }
    QToolButton *searchButton() const { return m_searchButton; }

public slots:
    void updateCloseButton(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int frameWidth() const;

    QToolButton *m_searchButton;
    QToolButton *m_clearButton;
};
