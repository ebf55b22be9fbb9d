#pragma once

#include "GuiWidgetItemChoices.h"

class QListWidget;

// Any number of choices from a list ("select"); R gets the values selected,
// in the order shown, as a character vector.
class GuiWidgetSelect : public GuiWidgetItemChoices
{
    Q_OBJECT

public:
    // Where an entry keeps its value.
    static constexpr int valueRole = Qt::UserRole + 1;

    GuiWidgetSelect(IRSession *r, QWidget *parent);

    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // A list of values of choices (one text for one), each offered.
    QString setAnswer(const QJsonValue &value) override;

    QListWidget *list() const { return m_list; }

protected:
    QStringList chosen() const override;
    void append(const QString &value, const QString &text) override;
    // Values separated by commas: exactly those are selected.
    void choose(const QString &values) override;
    // One text, or a list of texts.
    bool setValue(const QVariant &argument) override;
    QString refusal() const override;
    QString incorrectText() const override;

private:
    void select(const QStringList &values);

    QListWidget *m_list;
};
