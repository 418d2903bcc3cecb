# The command table "frontend/src/commands.json", checked and compiled into
# the back end at build time: the tool decodes it with the program's own
# decoder, and a table that does not decode stops the build with the reason.
set(COMMAND_TABLE ${PROJECT_SOURCE_DIR}/frontend/src/commands.json)
set(COMMAND_TABLE_CPP ${CMAKE_CURRENT_BINARY_DIR}/command_table_data.cpp)
add_executable(embed_commands
  ${PROJECT_SOURCE_DIR}/tools/embed_commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shortcuts/command_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell/accelerator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/common/error.cpp)
target_include_directories(embed_commands PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(embed_commands PRIVATE nlohmann_json::nlohmann_json)
add_custom_command(
  OUTPUT ${COMMAND_TABLE_CPP}
  COMMAND embed_commands ${COMMAND_TABLE} ${COMMAND_TABLE_CPP}
  DEPENDS embed_commands ${COMMAND_TABLE}
  COMMENT "Checking and embedding the command table"
  VERBATIM)
target_sources(ombrel_core PRIVATE ${COMMAND_TABLE_CPP})

add_test(NAME command_table_check
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:embed_commands> -DTABLE=${COMMAND_TABLE}
    -DFIXTURES=${PROJECT_SOURCE_DIR}/tools/broken-command-tables -DWORK=${CMAKE_CURRENT_BINARY_DIR}/command-table-check
    -P ${PROJECT_SOURCE_DIR}/tools/check_command_table.cmake)
