// The endpoint on a real loopback socket, with the client call and raw HTTP as clients.
#include <gtest/gtest.h>

#include "live_endpoint.hpp"

namespace {

using namespace asa_test;

constexpr auto SHORT_DEADLINE = 300ms;

const std::string ECHO_CALL = call_document("echo", "<param><value><int>5</int></value></param>");

TEST(Endpoint, AnswersCallsAndTurnsEveryFailureIntoAFault) {
    LiveEndpoint live;
    live.start();
    typegate::Map arg;
    arg.set("x", 1.5);
    EXPECT_EQ(typegate::repr(live.call("echo", {arg, "s"})), "[{'x': 1.5}, 's']");

    const auto fault_of = [&](const std::string& method) -> std::pair<int, std::string> {
        try {
            live.call(method);
        } catch (const xmlrpc::Fault& fault) {
            return {fault.fault_code(), fault.fault_string()};
        }
        return {0, "no fault"};
    };
    EXPECT_EQ(fault_of("refuse"), std::make_pair(-9, std::string("refused")));
    EXPECT_EQ(fault_of("missing"), std::make_pair(1, std::string("method \"missing\" is not supported")));
    EXPECT_EQ(fault_of("fail").first, 1);
    EXPECT_NE(fault_of("fail").second.find("broke"), std::string::npos);
    EXPECT_EQ(fault_of("null").first, 1);

    const auto malformed = live.raw(post("/", "<methodCall><methodName>echo</methodName><params>"));
    EXPECT_EQ(status_line(malformed), "HTTP/1.1 200 OK");
    EXPECT_NE(malformed.find("<name>faultCode</name><value><int>1</int>"), std::string::npos) << malformed;
    // Served on as usual afterwards.
    EXPECT_EQ(typegate::repr(live.call("echo")), "[]");
}

TEST(Endpoint, AcceptsXmlRpcOnlyAsPostToItsPaths) {
    LiveEndpoint live;
    live.start();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {post("/", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("/RPC2", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("//RPC2/?q=1", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("/other", ECHO_CALL), "HTTP/1.1 404 Not Found"},
        {post("/RPC2x", ECHO_CALL), "HTTP/1.1 404 Not Found"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed"},
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [request, expected] : cases) {
        const auto answer = live.raw(request);
        EXPECT_EQ(status_line(answer), expected) << request;
        // One request per connection.
        if (answer.find("200 OK") != std::string::npos) {
            EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        }
    }
}

TEST(Endpoint, RefusesOversizedBodiesAndServesOn) {
    LiveEndpoint live;
    live.start();
    const std::string huge(xmlrpc::Endpoint::BODY_LIMIT + 1, 'x');
    EXPECT_EQ(status_line(live.raw(post("/", huge))), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(typegate::repr(live.call("echo", {1})), "[1]");

    // A body just within the limit is read whole: a large but legitimate call.
    typegate::List doubles(60000, 0.123456789012345);
    const auto echoed = live.call("echo", typegate::List{typegate::Value(doubles)});
    EXPECT_EQ(echoed.as<typegate::List>().at(0).as<typegate::List>().size(), doubles.size());
}

TEST(Endpoint, DropsSilentTricklingAndBrokenClientsAndServesOn) {
    LiveEndpoint live;
    live.start();
    asio::io_context ioc;
    const tcp::endpoint where{asio::ip::make_address(HOST), live.port()};

    testing::internal::CaptureStderr();
    tcp::socket silent(ioc);
    silent.connect(where);
    // The silent client holds the endpoint until the deadline; this call waits that long.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(typegate::repr(live.call("echo", {2})), "[2]");
    EXPECT_GE(std::chrono::steady_clock::now() - before, SHORT_DEADLINE / 2);

    tcp::socket trickling(ioc);
    trickling.connect(where);
    const auto request = post("/", ECHO_CALL);
    for (std::size_t i = 0; i < 10; ++i) {
        boost::system::error_code ec;
        asio::write(trickling, asio::buffer(request.substr(i, 1)), ec);
        std::this_thread::sleep_for(SHORT_DEADLINE / 4);
    }
    std::string nothing;
    boost::system::error_code ec;
    asio::read(trickling, asio::dynamic_buffer(nothing), ec);
    EXPECT_EQ(nothing, "") << "a trickling client is dropped, not answered";

    tcp::socket broken(ioc);
    broken.connect(where);
    asio::write(broken, asio::buffer(request.substr(0, request.size() / 2)));
    broken.close();
    EXPECT_EQ(typegate::repr(live.call("echo", {3})), "[3]");

    const auto report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("timeout"), std::string::npos) << report;
    EXPECT_NE(report.find("partial message"), std::string::npos) << report;
}

TEST(Endpoint, BindsAtOnceAndFreesThePortOnClose) {
    xmlrpc::Endpoint first(HOST, 0);
    const auto port = first.port();
    ASSERT_NE(port, 0);
    EXPECT_THROW(xmlrpc::Endpoint(HOST, port), boost::system::system_error);
    EXPECT_THROW(xmlrpc::Endpoint("192.0.2.1", 0), boost::system::system_error) << "address not on this computer";
    first.close();
    EXPECT_THROW(first.handle_request(), std::logic_error);
    xmlrpc::Endpoint again(HOST, port);
    EXPECT_EQ(again.port(), port);
}

TEST(Endpoint, ClientReportsTransportFailures) {
    // A listening socket that never answers: the deadline ends the call.
    asio::io_context ioc;
    tcp::acceptor mute(ioc, {asio::ip::make_address(HOST), 0});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(xmlrpc::call(HOST, mute.local_endpoint().port(), "echo", {}, 200ms), xmlrpc::TransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    const auto closed_port = mute.local_endpoint().port();
    mute.close();
    EXPECT_THROW(xmlrpc::call(HOST, closed_port, "echo"), xmlrpc::TransportError);

    LiveEndpoint live;
    live.start();
    EXPECT_THROW(xmlrpc::call(HOST, live.port(), "null", {nullptr}), xmlrpc::EncodeError);
}

}  // namespace
