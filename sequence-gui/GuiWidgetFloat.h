#pragma once

#include "GuiWidgetNumber.h"

// A decimal ("float"), typed with a comma or a point: R gets 3.5, or
// NA_real_.
class GuiWidgetFloat : public GuiWidgetNumber
{
    Q_OBJECT

public:
    GuiWidgetFloat(IRSession *r, QWidget *parent)
        : GuiWidgetNumber(GuiCode::Decimal, r, parent)
    {}
};
