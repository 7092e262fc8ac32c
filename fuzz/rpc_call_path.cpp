// A request body through the whole call path of the server, in process: the call parser, the
// registry of the ten functions, the call wrapper's parameter check, the methods, the manager
// (with a scripted measurer) and the answer writer; then the queued work runs as the worker
// would run it. Every answer must be writable, and every status code one of the documented.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "mdserver/common/logger.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/manager/measurer.hpp"
#include "mdserver/rpc/rpc_methods.hpp"
#include "mdserver/rpc/server.hpp"
#include "mdserver/tests/support/fake_measurer.hpp"
#include "xmlrpc/errors.hpp"
#include "xmlrpc/messages.hpp"

namespace {

using namespace mdserver;

// The queued work a call may leave; more would be a task that keeps queueing itself ("Auto").
constexpr int MAX_TASKS_PER_CALL = 16;
// The scripted measurer records its calls; a fresh one now and then keeps memory flat.
constexpr int CALLS_PER_MEASURER = 1000;

struct CallPath {
    TaskQueue queue;
    GlobalLastOperationStatus operation_status;
    std::shared_ptr<testing_support::FakeMeasurer> fake;
    GeneralMeasurer manager{
        queue, operation_status,
        MeasurerFactories{[this](const std::string&) { return fake; }, [this] { return fake; }}};
    // Bound but never served: calls go straight to the registry.
    SecureXmlServer server{"127.0.0.1", 0};
    int calls = 0;

    CallPath() {
        server_logger().set_level(spdlog::level::off);
        fresh_measurer();
        register_rpc_methods(server, manager, process_status_pair());
    }

    void fresh_measurer() {
        fake = std::make_shared<testing_support::FakeMeasurer>();
        manager.open_measurer(VIRTUAL_MEASURER, "");
    }

    void run_queued_work() {
        for (int i = 0; i < MAX_TASKS_PER_CALL; ++i) {
            auto task = queue.try_pop();
            if (!task) return;
            try {
                task->run();
            } catch (const std::exception&) {
                // The worker logs these and sets the operation status; nothing to check here.
            }
        }
        while (queue.try_pop()) {
        }
    }
};

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CallPath path;
    static const std::set<std::int64_t> documented{
        ASA_OK,         ASA_IN_PROGRESS,  INTERNAL_SERVER_ERROR, ASA_VALUE_ERROR,
        ASA_TYPE_ERROR, ASA_FORMAT_ERROR, ASA_CONNECTION_ERROR};
    if (++path.calls % CALLS_PER_MEASURER == 0) path.fresh_measurer();

    xmlrpc::MethodCall call;
    try {
        call = xmlrpc::parse_call(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const xmlrpc::ParseError&) {
        return 0;
    }

    typegate::Value answer;
    try {
        answer = path.server.call(call.method_name, call.params);
    } catch (const std::exception&) {
        // Answered with a fault, as the dispatcher does (unknown method, a call without its
        // struct, a value the check cannot compare).
        return 0;
    }
    try {
        (void)xmlrpc::write_response(answer);
    } catch (const xmlrpc::EncodeError& e) {
        std::fprintf(stderr, "%s: %s\n", call.method_name.c_str(), e.what());
        check(false, "an answer that XML-RPC cannot carry");
    }
    for (const char* key : {"status_code", "operation_status"}) {
        if (const auto* code = answer.member(key)) {
            check(code->is<std::int64_t>() && documented.count(code->as<std::int64_t>()) != 0,
                  "a status code outside the documented ones");
        }
    }
    path.run_queued_work();
    return 0;
}
