-- wrk script: posts one XML-RPC call again and again and prints its figures as one line.
-- The call's body is read from the file named by BENCH_BODY; BENCH_CLOSE=1 asks the server
-- to close the connection after every answer, as a client without keep-alive does.
local file = assert(io.open(os.getenv("BENCH_BODY"), "rb"))
wrk.method = "POST"
wrk.path = "/"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "text/xml"
if os.getenv("BENCH_CLOSE") == "1" then
  wrk.headers["Connection"] = "close"
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format(
    "FIGURES requests=%d duration_us=%d p50_us=%d p99_us=%d errors=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.status + e.timeout))
end
