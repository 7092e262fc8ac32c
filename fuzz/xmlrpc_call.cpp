// The XML-RPC call parser on arbitrary request bodies. Beyond "no crash, no sanitizer report,
// only ParseError for what is not a call", a call that was read must survive being written
// and read again unchanged: what the server reads is what a client meant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xmlrpc/errors.hpp"
#include "xmlrpc/messages.hpp"

namespace {

void check(bool holds, const char* what, const std::string& written) {
    if (holds) return;
    std::fprintf(stderr, "%s\n%s\n", what, written.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    // The same bytes as an answer, as the client call reads them.
    try {
        (void)xmlrpc::parse_response(body);
    } catch (const xmlrpc::Fault&) {
    } catch (const xmlrpc::ParseError&) {
    }

    xmlrpc::MethodCall call;
    try {
        call = xmlrpc::parse_call(body);
    } catch (const xmlrpc::ParseError&) {
        return 0;
    }
    std::string written;
    try {
        written = xmlrpc::write_call(call.method_name, call.params);
    } catch (const xmlrpc::EncodeError&) {
        return 0;  // a value read that XML-RPC cannot carry back (an i8 beyond 32 bits, nil)
    }
    xmlrpc::MethodCall again;
    try {
        again = xmlrpc::parse_call(written);
    } catch (const xmlrpc::ParseError& e) {
        check(false, e.what(), written);
    }
    check(again.method_name == call.method_name, "the method name changed on the way", written);
    check(xmlrpc::write_call(again.method_name, again.params) == written,
          "the parameters changed on the way", written);
    return 0;
}
