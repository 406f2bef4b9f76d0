#include <iostream>

#include "Ctl.h"

int main(int argc, char** argv) { return RunCtl(argc, argv, std::cout, std::cerr); }
