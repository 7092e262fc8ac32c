# The real measurer's tests drive the instrument emulator in-process. The emulator's folder
# is added after this one, so its target is named here before it exists.
if(EXISTS ${PROJECT_SOURCE_DIR}/instrument_emulator/CMakeLists.txt)
  file(GLOB REAL_MEASURER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_measurer_real*.cpp)
  foreach(src ${REAL_MEASURER_TESTS})
    get_filename_component(stem ${src} NAME_WE)
    target_link_libraries(mdserver_${stem} PRIVATE instrument_emulator)
  endforeach()
endif()
