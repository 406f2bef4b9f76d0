#include "KTVEX640App.h"

int main(int argc, char** argv) {
    CKTVEX640App app(argc, argv);
    return app.Run();
}
