#include "main/app.hpp"

#include <cstdio>

namespace vrr::app {

int main(int, char**) {
  std::puts("vontari-ro-rirado 0.1.1");
  return 0;
}

}  // namespace vrr::app
