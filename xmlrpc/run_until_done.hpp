// Runs one asynchronous operation to its end on the calling thread. The endpoint and the
// client are synchronous, but a read that must give up at a deadline needs Beast's
// asynchronous operations: this keeps them looking like plain blocking calls.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

namespace xmlrpc::detail {

// `start` is called with a completion handler and must start exactly one operation on `ioc`.
template <class Start>
boost::system::error_code run_until_done(boost::asio::io_context& ioc, Start&& start) {
    boost::system::error_code result;
    start([&result](boost::system::error_code ec, auto&&...) { result = ec; });
    ioc.restart();
    ioc.run();
    return result;
}

}  // namespace xmlrpc::detail
