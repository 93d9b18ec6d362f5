// toml++'s parser and printers, compiled once here (TOML_HEADER_ONLY=0 elsewhere) for the same
// reason as fmt.cpp.
#define TOML_IMPLEMENTATION
#include "lib_src/toml.hpp"
