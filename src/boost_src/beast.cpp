// Beast's own functions (parsers, error categories, buffers, the WebSocket's hashes),
// compiled once here rather than in every unit that includes Beast
// (BOOST_BEAST_SEPARATE_COMPILATION).
#include <boost/beast/src.hpp>
