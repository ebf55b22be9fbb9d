#pragma once

#include "GuiWidgetNumber.h"

// An integer ("numeric"): R gets 1234L, or NA_integer_.
class GuiWidgetNumeric : public GuiWidgetNumber
{
    Q_OBJECT

public:
    GuiWidgetNumeric(IRSession *r, QWidget *parent)
        : GuiWidgetNumber(GuiCode::Integer, r, parent)
    {}
};
