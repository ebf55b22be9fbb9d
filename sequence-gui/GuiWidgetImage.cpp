/*
 * Reuses the label widget to show a pixmap in place of text. The path comes from the definition,
 * from a "gui.setValue" command or from a captured R value, and each of them ends in load().
 */
#include "GuiWidgetImage.h"

#include "FormDefinition.h"
#include "IRSession.h"
#include "ProgramImage.h"

#include <QFileInfo>
#include <QLabel>

void GuiWidgetImage::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, false);
    caption()->setVisible(!boolean("fullWidth"));
    if (!boolean("isR"))
        load(text("value"));
    m_triggers = true;
}

void GuiWidgetImage::load(const QString &path)
{
    // The path as given wins; otherwise "out/a.png" with working directory "/tmp/r" becomes
    // "/tmp/r/out/a.png".
    const QString file =
        QFileInfo::exists(path) ? path : m_r->workingDirectory() + QLatin1Char('/') + path;
    // The size function returns its argument, so no scaling is asked for.
    textLabel()->setPixmap(
        QPixmap::fromImage(ProgramImage::load(file, [](const QSize &size) { return size; }).image));
}

bool GuiWidgetImage::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    load(value);
    return true;
}

void GuiWidgetImage::applyCapturedValues()
{
    if (boolean("isR"))
        load(captured());
}
