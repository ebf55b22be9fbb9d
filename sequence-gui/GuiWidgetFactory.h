#pragma once

class IGuiWidget;
class IRSession;
class QWidget;

// The widget of a definition's type code. Kinds not built yet show as a
// label of their caption and value.
class GuiWidgetFactory
{
public:
    static IGuiWidget *create(int type, IRSession *r, QWidget *parent);
};
