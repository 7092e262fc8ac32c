# The registry and the endpoint driven by Python's own XML-RPC client.
add_executable(server_sample_host ${CMAKE_CURRENT_LIST_DIR}/server_sample_host.cpp)
target_link_libraries(server_sample_host PRIVATE mdserver)
add_test(NAME mdserver_server_e2e
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/server_e2e.py $<TARGET_FILE:server_sample_host>)
set_tests_properties(mdserver_server_e2e PROPERTIES TIMEOUT 120)
