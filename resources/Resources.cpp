/*
 * Registers the orvo resources so that ":/" paths find them.
 */
#include "Resources.h"

#include <QtGlobal>

void Resources::init()
{
    Q_INIT_RESOURCE(orvo);
}
