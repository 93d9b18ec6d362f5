#pragma once

namespace vrr::app {

// The whole program behind main(): start-up, parsing, dispatch; returns the exit status.
int main(int argc, char** argv);

}  // namespace vrr::app
