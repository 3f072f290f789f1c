/*
 * Hands the arguments, ADMIN's resources and AdminMain to the platform's runner.
 */
#include "admin/main_window.h"
#include "admin/resources.h"

int main(int argc, char** argv) { return pm::RunPmProgram(argc, argv, AdminResources(), AdminMain); }
