/*
 * Passes the command line to a PanelLauncher and exits with run()'s result.
 */
#include "app/panellauncher.h"

int main(int argc, char** argv) {
    PanelLauncher launcher(argc, argv);
    return launcher.run();
}
