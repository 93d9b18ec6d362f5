// The program's common headers plus GoogleTest, for the tests and the test doubles.
#pragma once

#include "program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
