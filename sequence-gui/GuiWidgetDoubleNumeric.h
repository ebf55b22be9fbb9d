#pragma once

#include "GuiWidgetNumberPair.h"

// Two integers ("doublenumeric"): R gets c(1L, 2L).
class GuiWidgetDoubleNumeric : public GuiWidgetNumberPair
{
    Q_OBJECT

public:
    GuiWidgetDoubleNumeric(IRSession *r, QWidget *parent)
        : GuiWidgetNumberPair(GuiCode::Integer, r, parent)
    {}
};
