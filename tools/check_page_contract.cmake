# Shows that the page contract's build steps refuse what they must: every
# contract in FIXTURES/contracts is refused with a reason and generates
# nothing; a back-end source that binds a call by hand and a page source
# that calls the back end by hand are refused; a page module that differs
# from the contract is refused; and the real contract and tree pass.
# Run with -DPYTHON= -DTOOL= -DCONTRACT= -DFIXTURES= -DWORK= -DSRC= -DPAGE_SRC=.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect_refused what)
  execute_process(COMMAND ${PYTHON} ${TOOL} ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE reason)
  string(STRIP "${reason}" reason)
  if(status EQUAL 0)
    message(FATAL_ERROR "${what} was accepted")
  endif()
  if(reason STREQUAL "")
    message(FATAL_ERROR "${what} was refused without a reason")
  endif()
  message(STATUS "refused ${what}: ${reason}")
endfunction()

file(GLOB broken ${FIXTURES}/contracts/*.json)
if(NOT broken)
  message(FATAL_ERROR "no broken contracts in ${FIXTURES}/contracts")
endif()
foreach(contract IN LISTS broken)
  expect_refused(${contract} --contract ${contract} --cpp-out ${WORK}/out)
  if(EXISTS ${WORK}/out)
    message(FATAL_ERROR "sources were generated for ${contract}")
  endif()
endforeach()

expect_refused("a call bound by hand" --contract ${CONTRACT} --scan-cpp ${FIXTURES}/cpp)
expect_refused("a call made by hand" --contract ${CONTRACT} --scan-page ${FIXTURES}/page)

execute_process(COMMAND ${PYTHON} ${TOOL} --contract ${CONTRACT} --page ${WORK}/page --write-page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page modules could not be written")
endif()
file(APPEND ${WORK}/page/binding.ts "export const extra = 1;\n")
expect_refused("a stale binding module" --contract ${CONTRACT} --page ${WORK}/page --check)

execute_process(COMMAND ${PYTHON} ${TOOL} --contract ${CONTRACT} --check --page ${PAGE_SRC}/bridge
  --scan-page ${PAGE_SRC} --scan-cpp ${SRC} RESULT_VARIABLE status ERROR_VARIABLE reason)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the real tree was refused: ${reason}")
endif()
