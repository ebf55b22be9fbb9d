#pragma once

class IGuiWidget;
class IRSession;
class QWidget;

// The widget of a definition's type code; an unknown code makes a label.
class GuiWidgetFactory
{
public:
    static IGuiWidget *create(int type, IRSession *r, QWidget *parent);
};
