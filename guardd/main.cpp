// GUARDD, the DOS administrator, in the terminal it is started from.
#include "guardd/guardd.h"

int main(int argc, char** argv) { return guardd::Run(argc, argv); }
