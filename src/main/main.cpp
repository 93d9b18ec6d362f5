/*
 * Hands the process arguments to vrr::app::main and returns its status.
 */
#include "main/app.hpp"

int main(int argc, char** argv) { return vrr::app::main(argc, argv); }
