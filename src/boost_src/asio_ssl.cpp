// Asio's TLS functions (contexts, the OpenSSL engine), compiled once here rather than in
// every unit that includes them.
#include <boost/asio/ssl/impl/src.hpp>
