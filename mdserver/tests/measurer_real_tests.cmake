# The real measurer's tests drive the instrument emulator in-process. The emulator's folder
# is added after this one, so its target is named here before it exists.
if(EXISTS ${PROJECT_SOURCE_DIR}/instrument_emulator/CMakeLists.txt)
  file(GLOB REAL_MEASURER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_measurer_real*.cpp)
  foreach(src ${REAL_MEASURER_TESTS})
    get_filename_component(stem ${src} NAME_WE)
    target_link_libraries(mdserver_${stem} PRIVATE instrument_emulator)
  endforeach()
endif()

# asaserver --real against the asa-emulator program, driven by Python's XML-RPC client.
if(EXISTS ${PROJECT_SOURCE_DIR}/apps/CMakeLists.txt AND EXISTS ${PROJECT_SOURCE_DIR}/instrument_emulator/CMakeLists.txt)
  add_test(NAME measurer_real_end_to_end
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e_measurer_real.py
                   $<TARGET_FILE:asaserver> $<TARGET_FILE:asa-emulator> 127.0.0.31)
  # Disabled until make_real_measurer (measurer_factory.cpp) makes a RealMeasurer for the
  # port; with that one line in place it passes.
  set_tests_properties(measurer_real_end_to_end PROPERTIES TIMEOUT 300)
endif()
