#include "res/resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE has to be used outside any namespace, hence a global function.
void initVexResources() {
    Q_INIT_RESOURCE(vexres);
}
