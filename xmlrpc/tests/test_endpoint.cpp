// The endpoint on a real loopback socket, with the client call and raw HTTP as clients.
#include <gtest/gtest.h>

#include "live_endpoint.hpp"

namespace {

using namespace asa_test;

// A deadline short enough for tests that wait for the endpoint to drop a client. It is passed to
// LiveEndpoint as one or both of its two durations.
constexpr auto SHORT_DEADLINE = 300ms;

// A complete call to echo with the single int 5. Answers to it are recognised below by
// <int>5</int>.
const std::string ECHO_CALL = call_document("echo", "<param><value><int>5</int></value></param>");

TEST(Endpoint, AnswersCallsAndTurnsEveryFailureIntoAFault) {
    LiveEndpoint live;
    live.start();
    typegate::Map arg;
    arg.set("x", 1.5);
    EXPECT_EQ(typegate::repr(live.call("echo", {arg, "s"})), "[{'x': 1.5}, 's']");

    // Returns the fault's code and string, or {0, "no fault"} when the call succeeds, so a missing
    // fault shows as a mismatch rather than an uncaught exception.
    const auto fault_of = [&](const std::string& method) -> std::pair<int, std::string> {
        try {
            live.call(method);
        } catch (const xmlrpc::Fault& fault) {
            return {fault.fault_code(), fault.fault_string()};
        }
        return {0, "no fault"};
    };
    // A fault raised by the method keeps its own code, -9. Unknown methods and the other failures
    // here get code 1.
    EXPECT_EQ(fault_of("refuse"), std::make_pair(-9, std::string("refused")));
    EXPECT_EQ(fault_of("missing"),
              std::make_pair(1, std::string("method \"missing\" is not supported")));
    EXPECT_EQ(fault_of("fail").first, 1);
    EXPECT_NE(fault_of("fail").second.find("broke"), std::string::npos);
    EXPECT_EQ(fault_of("null").first, 1);

    // A body cut off after <params> is still answered with status 200, carrying a fault of code 1
    // in the body.
    const auto malformed = live.raw(post("/", "<methodCall><methodName>echo</methodName><params>"));
    EXPECT_EQ(status_line(malformed), "HTTP/1.1 200 OK");
    EXPECT_NE(malformed.find("<name>faultCode</name><value><int>1</int>"), std::string::npos)
        << malformed;
    // Served on as usual afterwards.
    EXPECT_EQ(typegate::repr(live.call("echo")), "[]");
}

TEST(Endpoint, AcceptsXmlRpcOnlyAsPostToItsPaths) {
    LiveEndpoint live;
    live.start();
    // Only POST to / or /RPC2 is served. Doubled slashes, a trailing slash and a query are
    // tolerated, but /RPC2x is no match. An error status echoes the request's HTTP version, and a
    // 16 KiB header gets 431.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {post("/", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("/RPC2", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("//RPC2/?q=1", ECHO_CALL), "HTTP/1.1 200 OK"},
        {post("/other", ECHO_CALL), "HTTP/1.1 404 Not Found"},
        {post("/RPC2x", ECHO_CALL), "HTTP/1.1 404 Not Found"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed"},
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {post("/", ECHO_CALL, "X-Padding: " + std::string(16 * 1024, 'x') + "\r\n"),
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& [request, expected] : cases)
        EXPECT_EQ(status_line(live.raw(request)), expected) << request;
}

TEST(Endpoint, RefusesOversizedBodiesAndServesOn) {
    LiveEndpoint live;
    live.start();
    // The body is one byte over BODY_LIMIT, and the call after it shows the endpoint still serves.
    const std::string huge(xmlrpc::Endpoint::BODY_LIMIT + 1, 'x');
    EXPECT_EQ(status_line(live.raw(post("/", huge))), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(typegate::repr(live.call("echo", {1})), "[1]");

    // A body just within the limit is read whole: a large but legitimate call.
    typegate::List doubles(60000, 0.123456789012345);
    // echo returns its params as a list, so the 60000 doubles come back as its first element.
    const auto echoed = live.call("echo", typegate::List{typegate::Value(doubles)});
    EXPECT_EQ(echoed.as<typegate::List>().at(0).as<typegate::List>().size(), doubles.size());
}

TEST(Endpoint, ServesOthersWhileClientsStaySilentTrickleOrBreak) {
    // The 300 ms deadline is the first duration, and the second is long enough not to interfere.
    LiveEndpoint live({SHORT_DEADLINE, 30s});
    live.start();
    testing::internal::CaptureStderr();

    // A connection that sends nothing holds nobody, and stays open for its request.
    Connection silent(live.where());
    EXPECT_EQ(typegate::repr(live.call("echo", {2})), "[2]");

    // A request trickled byte by byte is dropped at the deadline of its first byte, unanswered,
    // while other clients are served.
    Connection trickling(live.where());
    const auto request = post("/", ECHO_CALL);
    // Elapsed time is measured from the first byte, since that is where the deadline counts from.
    const auto first_byte = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    // Sends one byte every 20 ms and never the last one, stopping once the endpoint closes. At
    // that pace the 300 ms deadline passes after about 15 bytes.
    while (sent + 1 < request.size() && !trickling.closed_now()) {
        trickling.send(request.substr(sent++, 1));
        // While this request is in progress, a call on another connection must still be answered.
        if (sent == 3) {
            EXPECT_EQ(typegate::repr(live.call("echo", {3})), "[3]");
        }
        std::this_thread::sleep_for(20ms);
    }
    // If the loop ended only because all but the last byte were sent, the endpoint never dropped
    // this client.
    EXPECT_LT(sent + 1, request.size()) << "the trickling client was never dropped";
    EXPECT_GE(std::chrono::steady_clock::now() - first_byte, SHORT_DEADLINE)
        << "dropped before its deadline";
    EXPECT_TRUE(trickling.closed_by_endpoint()) << "a trickling client is dropped, not answered";

    {
        Connection broken(live.where());
        broken.send(request.substr(0, request.size() / 2));
    }
    EXPECT_EQ(typegate::repr(live.call("echo", {4})), "[4]");

    // The silent connection has now been open longer than SHORT_DEADLINE, yet it still takes and
    // answers a request.
    silent.send(post("/", ECHO_CALL));
    EXPECT_EQ(status_line(silent.answer()), "HTTP/1.1 200 OK");

    // The trickler's timeout and the broken connection's partial message must each be reported on
    // stderr.
    const auto report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("timeout"), std::string::npos) << report;
    EXPECT_NE(report.find("partial message"), std::string::npos) << report;
}

TEST(Endpoint, KeepsHttp11ConnectionsUntilTheClientSaysClose) {
    LiveEndpoint live;
    live.start();
    const auto close = std::string("Connection: close\r\n");
    const auto http10 = "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(ECHO_CALL.size()) +
                        "\r\n\r\n" + ECHO_CALL;
    struct Case {
        const char* name;
        // The writes go out in order on one connection, and every request in them must be
        // answered.
        std::vector<std::string> writes;  // one after another on one connection, each answered
        bool closes;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 keeps the connection",
         {post("/", ECHO_CALL), post("/", ECHO_CALL), post("/", ECHO_CALL)},
         false},
        {"Connection: close ends it", {post("/", ECHO_CALL), post("/", ECHO_CALL, close)}, true},
        {"HTTP/1.0 ends it", {http10}, true},
        {"an error page keeps it",
         {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", post("/", ECHO_CALL)},
         false},
        {"two requests in one write", {post("/", ECHO_CALL) + post("/", ECHO_CALL, close)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(live.where());
        for (const auto& write : c.writes) {
            connection.send(write);
            // Each " HTTP/1." marks one request line, so a write that carries two requests waits
            // for two answers.
            for (auto at = write.find(" HTTP/1."); at != std::string::npos;
                 at = write.find(" HTTP/1.", at + 1)) {
                const auto answer = connection.answer();
                // An answer is either the echo of 5 or the 405 for the GET case.
                EXPECT_TRUE(answer.find("<int>5</int>") != std::string::npos ||
                            answer.find(" 405 ") != std::string::npos)
                    << answer;
            }
        }
        // Closing cases check that the endpoint ended the connection. The rest prove it still open
        // with one more call.
        if (c.closes) {
            EXPECT_TRUE(connection.closed_by_endpoint());
        } else {
            connection.send(post("/", ECHO_CALL));
            EXPECT_EQ(status_line(connection.answer()), "HTTP/1.1 200 OK");
        }
    }

    // A kept connection that idles out is closed quietly.
    LiveEndpoint quick({SHORT_DEADLINE, SHORT_DEADLINE});
    quick.start();
    testing::internal::CaptureStderr();
    Connection idle(quick.where());
    idle.send(post("/", ECHO_CALL));
    EXPECT_EQ(status_line(idle.answer()), "HTTP/1.1 200 OK");
    EXPECT_TRUE(idle.closed_by_endpoint());
    // An idle kept connection closes with nothing on stderr, unlike the trickler's timeout.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Connections 1..64 hold the endpoint full while a further client arrives.
std::vector<std::unique_ptr<Connection>> fill(LiveEndpoint& live, const std::string& each_sends) {
    // Opens MAX_CONNECTIONS connections, each sending each_sends, and returns them so they stay
    // open for the caller.
    std::vector<std::unique_ptr<Connection>> connections;
    for (std::size_t i = 0; i < xmlrpc::Endpoint::MAX_CONNECTIONS; ++i) {
        connections.push_back(std::make_unique<Connection>(live.where()));
        connections.back()->send(each_sends);
    }
    return connections;
}

TEST(Endpoint, WhenFullClosesTheConnectionIdleLongestForANewClient) {
    LiveEndpoint live({SHORT_DEADLINE, 30s});
    live.start();
    auto silent = fill(live, "");
    // With every slot held by silent connections, a new client is served by closing the
    // first-opened one, while the last-opened one stays open and is answered.
    EXPECT_EQ(typegate::repr(live.call("echo", {65})), "[65]");
    EXPECT_TRUE(silent.front()->closed_by_endpoint());
    silent.back()->send(post("/", ECHO_CALL));
    EXPECT_EQ(status_line(silent.back()->answer()), "HTTP/1.1 200 OK");
}

TEST(Endpoint, WhenFullOfRequestsNewClientsWaitTheirTurn) {
    LiveEndpoint live({30s, 30s});
    live.start();
    const auto request = post("/", ECHO_CALL);
    // Each of the first 64 sends all but the last byte of its request: none is idle.
    auto busy = fill(live, request.substr(0, request.size() - 1));
    // Six more clients send full requests while every slot holds an unfinished one. They must be
    // kept, not refused.
    std::vector<std::unique_ptr<Connection>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<Connection>(live.where()));
        waiting.back()->send(request);
    }
    // Completing each held request frees the slots, after which all of the busy and waiting
    // clients must get the echo.
    for (auto& connection : busy) connection->send(request.substr(request.size() - 1));
    for (auto* group : {&busy, &waiting})
        for (auto& connection : *group)
            EXPECT_NE(connection->answer().find("<int>5</int>"), std::string::npos);
}

// The serving loop looks at its stop condition between calls: once per answer, and once per
// connection that ends without one, as when every connection carried one request.
TEST(Endpoint, ReturnsFromHandleRequestOncePerAnswerOrUnansweredConnection) {
    // Port 0 lets the system pick a free port, which port() reads back.
    xmlrpc::Endpoint endpoint(HOST, 0);
    endpoint.add_method("echo",
                        [](const typegate::List& params) { return typegate::Value(params); });
    // Four handle_request calls match four events: the one-shot call, the probe and two answers on
    // the kept connection. If it returned fewer times, join would not return. If it returned more
    // often, a later answer would find nobody serving.
    std::thread serving([&] {
        for (int i = 0; i < 4; ++i) endpoint.handle_request();
    });
    const tcp::endpoint where{asio::ip::make_address(HOST), endpoint.port()};
    EXPECT_EQ(typegate::repr(xmlrpc::call(HOST, endpoint.port(), "echo", {1})), "[1]");
    // The temporary connection closes at the end of the statement without sending a request.
    Connection(where).send("");  // a port probe
    Connection kept(where);
    for (int i = 0; i < 2; ++i) {
        kept.send(post("/", ECHO_CALL));
        EXPECT_EQ(status_line(kept.answer()), "HTTP/1.1 200 OK");
    }
    serving.join();
}

TEST(Endpoint, BindsAtOnceAndFreesThePortOnClose) {
    // Construction binds at once, so a second endpoint on the same port throws. After close,
    // handle_request throws logic_error and the port can be bound again.
    xmlrpc::Endpoint first(HOST, 0);
    const auto port = first.port();
    ASSERT_NE(port, 0);
    EXPECT_THROW(xmlrpc::Endpoint(HOST, port), boost::system::system_error);
    EXPECT_THROW(xmlrpc::Endpoint("192.0.2.1", 0), boost::system::system_error)
        << "address not on this computer";
    first.close();
    EXPECT_THROW(first.handle_request(), std::logic_error);
    xmlrpc::Endpoint again(HOST, port);
    EXPECT_EQ(again.port(), port);
}

TEST(Endpoint, ClientReportsTransportFailures) {
    // A listening socket that never answers: the deadline ends the call.
    asio::io_context ioc;
    // The acceptor listens but never accepts, so the connection is made and no answer ever comes.
    tcp::acceptor mute(ioc, {asio::ip::make_address(HOST), 0});
    const auto before = std::chrono::steady_clock::now();
    try {
        // The 200 ms deadline must end the call with a TransportError other than
        // ConnectionRefused, well within 5 s.
        xmlrpc::call(HOST, mute.local_endpoint().port(), "echo", {}, 200ms);
        ADD_FAILURE() << "answered";
    } catch (const xmlrpc::ConnectionRefused&) {
        ADD_FAILURE() << "a server that is slow to answer is no refused connection";
    } catch (const xmlrpc::TransportError&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    // Nothing listens: told apart, since a caller may take it as "the server has stopped".
    const auto closed_port = mute.local_endpoint().port();
    // Closing the acceptor leaves nothing listening on that port, so the connect is refused.
    mute.close();
    EXPECT_THROW(xmlrpc::call(HOST, closed_port, "echo"), xmlrpc::ConnectionRefused);

    LiveEndpoint live;
    live.start();
    // The null parameter cannot be written, so the client's own call throws EncodeError.
    EXPECT_THROW(xmlrpc::call(HOST, live.port(), "null", {nullptr}), xmlrpc::EncodeError);
}

}  // namespace
