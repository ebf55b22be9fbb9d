#pragma once

#include "GuiWidgetNumberPair.h"

// Two decimals ("doublefloat"): R gets c(1.5, 2).
class GuiWidgetDoubleFloat : public GuiWidgetNumberPair
{
    Q_OBJECT

public:
    GuiWidgetDoubleFloat(IRSession *r, QWidget *parent)
        : GuiWidgetNumberPair(GuiCode::Decimal, r, parent)
    {}
};
