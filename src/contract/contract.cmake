# The page contract "src/contract/page.json", declared once and generated
# into both sides at build time by tools/page_contract.py:
# - the back end's interface of page calls, their registration with typed
#   argument unpacking, the event senders and the error kinds, written into
#   the build folder and compiled into ombrel_core;
# - the page's binding and event modules, committed in frontend/src/bridge
#   so that tsc, Vite and Vitest see them on a clean clone; the check below
#   stops the build while they differ from the contract, and also while a
#   back-end or page source calls, binds or sends past the contract.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PAGE_CONTRACT ${CMAKE_CURRENT_SOURCE_DIR}/contract/page.json)
set(PAGE_CONTRACT_TOOL ${PROJECT_SOURCE_DIR}/tools/page_contract.py)
set(CONTRACT_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(CONTRACT_SOURCES
  ${CONTRACT_OUT}/contract/error_kinds.h
  ${CONTRACT_OUT}/contract/page_calls.h
  ${CONTRACT_OUT}/contract/page_calls.cpp)
add_custom_command(
  OUTPUT ${CONTRACT_SOURCES}
  COMMAND ${Python3_EXECUTABLE} ${PAGE_CONTRACT_TOOL} --contract ${PAGE_CONTRACT} --cpp-out ${CONTRACT_OUT}
  DEPENDS ${PAGE_CONTRACT} ${PAGE_CONTRACT_TOOL}
  COMMENT "Generating the back end's side of the page contract"
  VERBATIM)
target_sources(ombrel_core PRIVATE ${CONTRACT_SOURCES})
target_include_directories(ombrel_core PUBLIC ${CONTRACT_OUT})

set(PAGE_BRIDGE ${PROJECT_SOURCE_DIR}/frontend/src/bridge)
file(GLOB_RECURSE CONTRACT_SCANNED CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${PROJECT_SOURCE_DIR}/frontend/src/*.ts)
set(CONTRACT_STAMP ${CMAKE_CURRENT_BINARY_DIR}/page_contract.checked)
add_custom_command(
  OUTPUT ${CONTRACT_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${PAGE_CONTRACT_TOOL} --contract ${PAGE_CONTRACT} --check
    --page ${PAGE_BRIDGE} --scan-page ${PROJECT_SOURCE_DIR}/frontend/src --scan-cpp ${CMAKE_CURRENT_SOURCE_DIR}
    --stamp ${CONTRACT_STAMP}
  DEPENDS ${PAGE_CONTRACT} ${PAGE_CONTRACT_TOOL} ${CONTRACT_SCANNED}
  COMMENT "Checking the page and the back end against the page contract"
  VERBATIM)
add_custom_target(page_contract_check ALL DEPENDS ${CONTRACT_STAMP})
add_dependencies(ombrel_core page_contract_check)

add_test(NAME page_contract_check
  COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DTOOL=${PAGE_CONTRACT_TOOL} -DCONTRACT=${PAGE_CONTRACT}
    -DFIXTURES=${PROJECT_SOURCE_DIR}/tools/broken-page-contracts -DWORK=${CMAKE_CURRENT_BINARY_DIR}/page-contract-check
    -DSRC=${CMAKE_CURRENT_SOURCE_DIR} -DPAGE_SRC=${PROJECT_SOURCE_DIR}/frontend/src
    -P ${PROJECT_SOURCE_DIR}/tools/check_page_contract.cmake)
