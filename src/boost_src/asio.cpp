// Asio's own functions (the scheduler, the reactor, sockets, timers), compiled once here
// rather than in every unit that includes Asio (BOOST_ASIO_SEPARATE_COMPILATION).
#include <boost/asio/impl/src.hpp>
