# Imported targets for the parts of wxWidgets that the maker's library uses:
# qm_wx_base (strings, config, locale, command line) and qm_wx_core (the GUI application).
# Included by every component that needs them; the first inclusion defines the targets.
include_guard(GLOBAL)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

function(qm_wx_target name)
  set(components ${ARGN})
  # FindwxWidgets reports one set of flags for the components of its last call.
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${components})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

if(NOT TARGET qm_wx_base)
  qm_wx_target(qm_wx_base base)
endif()
if(NOT TARGET qm_wx_core)
  qm_wx_target(qm_wx_core core base)
endif()
