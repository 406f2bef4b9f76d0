/*
 * Registers the embedded vexres resources with Qt through a global function.
 */
#include "res/VexResources.h"

#include <QtCore/qglobal.h>

void VexInitResources() {
    Q_INIT_RESOURCE(vexres);
}
